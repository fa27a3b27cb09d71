// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapItem.h"

#include "platform/maps/BaseMapRenderer.h"
#include "platform/maps/MapOverlay.h"
#include "platform/maps/MapPin.h"
#include "platform/maps/MapProjection.h"
#include "platform/system/Clock.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>

#include <algorithm>
#include <cmath>

namespace tavrino {

namespace {

// The whole world, which a map shows until it is given a region.
const MapRegion kWorld{{0.0, 0.0}, MapProjection::kMaxLatitudeSpan, MapProjection::kMaxLongitudeSpan};

// Root of the item's scene graph, with typed pointers to its children so that updatePaintNode can
// reuse them from one frame to the next.
class BaseNode : public QSGNode
{
public:
    QSGRectangleNode *sea = nullptr;
    // Null while there is no frame to show; the sea rectangle then fills the item alone.
    QSGImageNode *image = nullptr;
};

} // namespace

MapItem::MapItem(QQuickItem *parent)
    : QQuickItem(parent),
      m_scheduler(&Scheduler::system()),
      m_clock(&Clock::system()),
      m_renderer(new BaseMapRenderer(this)),
      m_region(kWorld)
{
    // Without this flag Qt Quick never calls updatePaintNode.
    setFlag(ItemHasContents);
    setClip(true);
    BaseMapRenderer::preload();
}

// Cancelling spares the workers useless rendering. The callbacks capture this, but the renderer is
// a child of the item and runs none of them once it is gone.
MapItem::~MapItem()
{
    for (PendingRender &pending : m_pending)
        pending.cancel.cancel();
}

void MapItem::setTiming(Scheduler &scheduler, const Clock &clock)
{
    // The running tick belongs to the old scheduler and m_animationStart was read from the old
    // clock, so neither may outlive the switch.
    stopAnimation();
    m_scheduler = &scheduler;
    m_clock = &clock;
}

void MapItem::setRegion(const MapRegion &region)
{
    stopAnimation();
    // The region is kept as well as the camera, because a later resize has to fit it again.
    m_region = MapProjection::clamped(region);
    const MapCamera camera = MapProjection::fit(m_region, renderSize());
    showCamera(camera);
    requestRenders({camera});
}

void MapItem::setRegion(double latitude, double longitude, double latitudeDelta, double longitudeDelta)
{
    setRegion(MapRegion{{latitude, longitude}, latitudeDelta, longitudeDelta});
}

void MapItem::animateTo(const MapRegion &region, double durationSeconds)
{
    // The negated comparison sends NaN, as well as zero and negative durations, to the immediate
    // jump.
    if (!(durationSeconds > 0.0) || renderSize().isEmpty()) {
        setRegion(region);
        return;
    }
    m_region = MapProjection::clamped(region);
    const MapCamera target = MapProjection::fit(m_region, renderSize());
    // Starts from the camera now on screen, so a new target given in mid-move continues without a
    // jump.
    m_animation = MapCameraAnimation(m_camera, target, durationSeconds);
    m_animationStart = m_clock->monotonicSeconds();
    // The end camera goes first, so its render is requested before those of the keyframes, which
    // give the move sharper images along the way.
    std::vector<MapCamera> wanted{target};
    for (double fraction : kKeyframes)
        wanted.push_back(m_animation.sampleAt(fraction));
    requestRenders(wanted);
    // A second call in mid-move must drop the earlier tick. m_animating then stays true and no
    // signal is repeated.
    m_tick.cancel();
    m_tick = m_scheduler->repeating(seconds(1.0 / kFrameRate), this, [this] { tick(); });
    if (!m_animating) {
        m_animating = true;
        emit animatingChanged();
    }
    // The refresh inside requestRenders ran before m_animating was set, so readiness has to be
    // worked out again here.
    refreshReady();
}

void MapItem::animateTo(double latitude, double longitude, double latitudeDelta, double longitudeDelta,
                        double durationSeconds)
{
    animateTo(MapRegion{{latitude, longitude}, latitudeDelta, longitudeDelta}, durationSeconds);
}

// Uses the camera of this moment, so during an animation the result goes stale with the next tick.
QPointF MapItem::pixelFor(const GeoCoordinate &coordinate) const
{
    return MapProjection::project(coordinate, m_camera, renderSize());
}

void MapItem::tick()
{
    // Measured from the clock rather than counted in ticks, so late or missed ticks make the move
    // coarser but not longer.
    const double elapsed = m_clock->monotonicSeconds() - m_animationStart;
    if (m_animation.isFinished(elapsed)) {
        // Stopping first lets the refresh in showCamera see the item at rest and report the map as
        // ready if the final frame is there.
        stopAnimation();
        // Fitted afresh from the region instead of taken from the animation, whose target was
        // computed for the size the item had at the start.
        showCamera(MapProjection::fit(m_region, renderSize()));
        return;
    }
    showCamera(m_animation.sample(elapsed));
}

// Leaves the camera wherever the move had got to; callers that want another one set it afterwards.
void MapItem::stopAnimation()
{
    m_tick.cancel();
    if (m_animating) {
        m_animating = false;
        emit animatingChanged();
        refreshReady();
    }
}

// The signal comes last, so that its listeners find overlays and readiness already matching the
// new camera. The base map itself follows when the scene graph next syncs.
void MapItem::showCamera(const MapCamera &camera)
{
    m_camera = camera;
    placeOverlays();
    update();
    refreshReady();
    emit cameraChanged();
}

QSize MapItem::renderSize() const
{
    // Rounded up so that the image covers a fractional item: a width of 100.2 asks for 101 pixels.
    return QSize(int(std::ceil(width())), int(std::ceil(height())));
}

qreal MapItem::devicePixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

// Takes the full set of cameras now wanted, not an addition to it: pending renders that match none
// of them at the current size are cancelled. With redraw set, finished frames no longer count as
// known, but pending renders still do.
void MapItem::requestRenders(const std::vector<MapCamera> &cameras, bool redraw)
{
    const QSize size = renderSize();
    const qreal dpr = devicePixelRatio();
    if (dpr != m_framesDevicePixelRatio) {
        m_frames.clear();
        m_framesDevicePixelRatio = dpr;
    }
    std::vector<MapCamera> wanted;
    for (const MapCamera &camera : cameras)
        wanted.push_back(MapProjection::normalized(camera));
    // Renders for cameras the item no longer heads for only hold up the ones it needs.
    std::erase_if(m_pending, [&](PendingRender &pending) {
        const bool needed = pending.size == size && std::any_of(wanted.begin(), wanted.end(), [&](const MapCamera &c) {
                                return MapProjection::sameView(c, pending.camera);
                            });
        if (!needed)
            pending.cancel.cancel();
        return !needed;
    });
    // Comes after the pruning, so outdated renders are cancelled even when nothing new can start.
    // An idle item asks again once it gets a window or a size.
    if (size.isEmpty() || !window())
        return;
    for (const MapCamera &camera : wanted) {
        const bool known = (!redraw && m_frames.exact(camera, size))
            || std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingRender &p) {
                               return MapProjection::sameView(p.camera, camera) && p.size == size;
                           });
        if (known)
            continue;
        PendingRender pending{camera, size, {}};
        m_pending.push_back(pending);
        // The callback carries the camera and size it was drawn for, since the item may have moved
        // on by then. It runs on the renderer's thread, so it can touch m_frames without a lock.
        m_renderer->render(camera, size, dpr, pending.cancel.token(),
                           [this, camera, size](const QImage &image) { rendered(camera, size, image); });
    }
    refreshReady();
}

void MapItem::rendered(const MapCamera &camera, const QSize &size, const QImage &image)
{
    std::erase_if(m_pending, [&](const PendingRender &p) { return p.camera == camera && p.size == size; });
    // A cancelled render arrives as a null image and adds no frame.
    if (image.isNull() || image.devicePixelRatio() != m_framesDevicePixelRatio)
        return;
    m_frames.add(camera, size, image);
    update();
    refreshReady();
}

// Works the flag out from current state and signals only when it flips, so it can be called after
// any change to the camera, the frames or the pending renders.
void MapItem::refreshReady()
{
    // A render on its way for this camera replaces a frame drawn before the pins moved.
    const bool ready = !m_animating && m_frames.exact(m_camera, renderSize()) != nullptr
        && std::none_of(m_pending.begin(), m_pending.end(),
                        [this](const PendingRender &p) { return MapProjection::sameView(p.camera, m_camera); });
    if (ready == m_baseMapReady)
        return;
    m_baseMapReady = ready;
    emit baseMapReadyChanged();
}

void MapItem::placeOverlay(QQuickItem *child)
{
    if (auto *overlay = qobject_cast<MapOverlay *>(child))
        overlay->place(m_camera, renderSize());
    if (qobject_cast<MapPin *>(child))
        updateClearSpots();
}

// Clear spots need no update here: they are held as world points, which a camera move does not
// alter.
void MapItem::placeOverlays()
{
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *child : children) {
        if (auto *overlay = qobject_cast<MapOverlay *>(child))
            overlay->place(m_camera, renderSize());
    }
}

// Gathers the spots from the child pins, leaving out pins that have no size yet.
void MapItem::updateClearSpots()
{
    std::vector<MapClearSpot> spots;
    const QList<QQuickItem *> children = childItems();
    for (QQuickItem *child : children) {
        const auto *pin = qobject_cast<MapPin *>(child);
        if (pin && pin->width() > 0 && pin->height() > 0)
            spots.push_back({MapProjection::worldPoint(pin->coordinate()), QSizeF(pin->width(), pin->height())});
    }
    // Unchanged spots end here; otherwise each call would throw away pending renders and draw the
    // map again.
    if (spots == m_clearSpots)
        return;
    m_clearSpots = spots;
    // Must precede requestRenders, because the renderer uses the spots it holds when a render is
    // requested.
    m_renderer->setClearSpots(std::move(spots));
    // Frames drawn so far stay on screen until those for the new spots arrive.
    for (PendingRender &pending : m_pending)
        pending.cancel.cancel();
    // Emptied because requestRenders skips cameras that are still pending, even for a redraw, and
    // these were requested with the old spots.
    m_pending.clear();
    // In mid-move only the end camera is drawn again; the keyframes still pending are given up.
    requestRenders({m_animating ? MapProjection::fit(m_region, renderSize()) : m_camera}, true);
}

void MapItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere change of position leaves the camera and the frames valid.
    if (newGeometry.size() == oldGeometry.size())
        return;
    if (m_animating) {
        // Keep moving; the end is fitted to the new size when the animation finishes.
        requestRenders({MapProjection::fit(m_region, renderSize())});
        return;
    }
    const MapCamera camera = MapProjection::fit(m_region, renderSize());
    showCamera(camera);
    requestRenders({camera});
}

void MapItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    switch (change) {
    case ItemChildAddedChange:
        placeOverlay(value.item);
        break;
    case ItemChildRemovedChange:
        if (qobject_cast<MapPin *>(value.item))
            updateClearSpots();
        break;
    // A region set before the item had a window could not be rendered, so entering a scene makes
    // up for it.
    case ItemSceneChange:
    case ItemDevicePixelRatioHasChanged:
        if (!m_animating)
            requestRenders({m_camera});
        break;
    default:
        break;
    }
}

// Qt may call this on the render thread, but holds the GUI thread blocked meanwhile, so the
// members can be read without a lock.
QSGNode *MapItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *root = static_cast<BaseNode *>(oldNode);
    if (!root) {
        root = new BaseNode;
        root->sea = window()->createRectangleNode();
        root->sea->setColor(BaseMapRenderer::seaColor);
        root->appendChildNode(root->sea);
        m_shownSerial = 0;
    }
    root->sea->setRect(boundingRect());
    const BaseMapFrameSet::Frame *frame = m_frames.best(m_camera, renderSize());
    if (!frame) {
        if (root->image) {
            root->removeChildNode(root->image);
            delete root->image;
            root->image = nullptr;
        }
        return root;
    }
    const bool created = !root->image;
    if (created) {
        root->image = window()->createImageNode();
        // The node then deletes the old texture when a new one is set, and the last one along with
        // itself.
        root->image->setOwnsTexture(true);
        root->image->setFiltering(QSGTexture::Linear);
    }
    // A texture is uploaded only when a different frame is chosen; while the same frame stays
    // best, a camera move costs just a new rectangle.
    if (created || frame->serial != m_shownSerial) {
        root->image->setTexture(window()->createTextureFromImage(frame->image));
        m_shownSerial = frame->serial;
    }
    // The frame may have been drawn for another camera, so it is positioned relative to the
    // current one until a better frame arrives.
    root->image->setRect(BaseMapFrameSet::placement(*frame, m_camera, renderSize()));
    // The software scene graph reads a node's texture as soon as it joins the tree.
    if (created)
        root->appendChildNode(root->image);
    return root;
}

} // namespace tavrino
