// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/BaseMapRenderer.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrino {

// Draws a map of sea, land, coastlines, borders and place names into an image on a background
// thread. render() answers from a small cache or runs renderImage() on a pool shared by the
// renderers; a watcher brings the result back to the renderer's thread, where it is cached and
// handed to done. The background work uses copies of the request and MapData's shared data, not
// the renderer itself. Positions are in world units, with the world 1 wide and camera.scale pixels
// per unit; Frame turns them into pixels.
const QColor BaseMapRenderer::seaColor = QColor(0xa4, 0xcc, 0xe6);
const QColor BaseMapRenderer::landColor = QColor(0xf2, 0xef, 0xe6);

namespace {

const QColor kCoastColor(0x6f, 0x9c, 0xbb);
const QColor kBorderColor(0xa8, 0x8f, 0xb4);
const QColor kLabelColor(0x33, 0x33, 0x33);
const QColor kHaloColor(0xff, 0xff, 0xff, 0xe0);
constexpr int kCacheCapacity = 6;
// Points closer than this to the last one drawn add nothing visible.
constexpr double kMinStep = 0.5;
// Work between two looks at the cancel token.
constexpr int kCancelStride = 64;

// Counts touching edges and accepts rectangles without width or height, which QRectF::intersects
// rejects. The bounds of a straight horizontal or vertical line are such rectangles.
bool overlaps(const QRectF &a, const QRectF &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Maps world units of one copy of the world to pixels of the image.
struct Frame
{
    MapCamera camera;
    QSizeF size;
    double copy = 0.0;

    // The camera's centre lands in the middle of the image. With scale 1000, centre 0.5 and width
    // 400, world x 0.6 gives pixel 300, and copy 1 moves it 1000 pixels to the right.
    QPointF pixel(const QPointF &world) const
    {
        return {(world.x() + copy - camera.centerX) * camera.scale + size.width() / 2.0,
                (world.y() - camera.centerY) * camera.scale + size.height() / 2.0};
    }
};

QPolygonF projectRun(const std::vector<QPointF> &points, const MapGeometry::Run &run, const Frame &frame)
{
    QPolygonF out;
    out.reserve(run.count);
    const quint32 end = run.offset + run.count;
    for (quint32 i = run.offset; i < end; ++i) {
        // The step is measured from the last point kept, not the last one read, so small steps add
        // up: points 0.2 pixels apart keep about every third. The run's first and last points are
        // kept, so its ends stay in place.
        const QPointF p = frame.pixel(points[i]);
        if (out.isEmpty() || i + 1 == end
            || std::abs(p.x() - out.last().x()) + std::abs(p.y() - out.last().y()) >= kMinStep)
            out << p;
    }
    return out;
}

// Sutherland-Hodgman against one edge of the clip rectangle. Clipping every ring on its own
// keeps the even-odd fill right, and keeps coordinates small when zoomed far in.
template <typename Inside, typename Cut>
QPolygonF clipEdge(const QPolygonF &in, Inside inside, Cut cut)
{
    QPolygonF out;
    if (in.isEmpty())
        return out;
    out.reserve(in.size() + 4);
    // Starting with the last point covers the edge from it back to the first, so the ring needs no
    // repeated closing point.
    QPointF previous = in.last();
    bool previousInside = inside(previous);
    for (const QPointF &current : in) {
        const bool currentInside = inside(current);
        // An edge that crosses the line adds its crossing point, before the current point if that
        // is inside, which keeps the ring's order.
        if (currentInside != previousInside)
            out << cut(previous, current);
        if (currentInside)
            out << current;
        previous = current;
        previousInside = currentInside;
    }
    return out;
}

// Runs four passes, each clipping the result of the one before. A ring wholly beyond one side
// comes out empty.
QPolygonF clipRing(QPolygonF ring, const QRectF &clip)
{
    // The divisor is not zero, because clipEdge cuts only between points on different sides of the
    // line. From (0, 0) to (10, 20), a cut at x = 4 gives (4, 8).
    const auto atX = [](double x) {
        return [x](const QPointF &a, const QPointF &b) {
            return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
        };
    };
    const auto atY = [](double y) {
        return [y](const QPointF &a, const QPointF &b) {
            return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
        };
    };
    ring = clipEdge(
        ring, [&](const QPointF &p) { return p.x() >= clip.left(); }, atX(clip.left()));
    ring = clipEdge(
        ring, [&](const QPointF &p) { return p.x() <= clip.right(); }, atX(clip.right()));
    ring = clipEdge(
        ring, [&](const QPointF &p) { return p.y() >= clip.top(); }, atY(clip.top()));
    return clipEdge(
        ring, [&](const QPointF &p) { return p.y() <= clip.bottom(); }, atY(clip.bottom()));
}

// The copies of the world (as whole-world shifts) that the view touches. Shapes that straddle the
// 180th meridian reach past the world's edges, so the neighbours on both sides count as well.
std::vector<double> copiesInView(const QRectF &view)
{
    std::vector<double> copies;
    // A view from 0.9 to 1.2 gives the shifts -1, 0, 1 and 2.
    const double first = std::floor(view.left()) - 1.0;
    const double last = std::floor(view.right()) + 1.0;
    // Beyond a few copies the map is zoomed out past anything a region can ask for.
    for (double k = first; k <= last && copies.size() < 6; ++k)
        copies.push_back(k);
    return copies;
}

bool drawLand(QPainter &painter, const MapGeometry &geometry, const std::vector<double> &copies, const Frame &base,
              const QRectF &view, const CancelToken &token)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(BaseMapRenderer::landColor);
    // The margin puts the edges that clipping adds outside the image, where antialiasing cannot
    // show them.
    const QRectF clip = QRectF(QPointF(0, 0), base.size).adjusted(-4, -4, 4, 4);
    int work = 0;
    for (double copy : copies) {
        // Shifts the view instead of the shapes, whose bounds stay as stored: for copy 1, a view
        // from 0.9 to 1.2 becomes -0.1 to 0.2.
        const QRectF copyView = view.translated(-copy, 0);
        Frame frame = base;
        frame.copy = copy;
        QPainterPath path;
        // Makes inner rings into holes: a point inside both an outer ring and a ring within it
        // counts as outside, and the sea colour stays.
        path.setFillRule(Qt::OddEvenFill);
        for (const MapGeometry::Polygon &polygon : geometry.polygons()) {
            if (!overlaps(polygon.bounds, copyView))
                continue;
            if (++work % kCancelStride == 0 && token.isCancelled())
                return false;
            for (quint32 r = polygon.firstRing; r < polygon.firstRing + polygon.ringCount; ++r) {
                const MapGeometry::Run &ring = geometry.rings()[r];
                if (!overlaps(ring.bounds, copyView))
                    continue;
                QPolygonF pixels = projectRun(geometry.points(), ring, frame);
                // Rings wholly within the margin skip the four clipping passes.
                if (!clip.contains(pixels.boundingRect()))
                    pixels = clipRing(pixels, clip);
                // Fewer than three points, as after clipping everything away, enclose no area.
                if (pixels.size() >= 3)
                    path.addPolygon(pixels);
            }
        }
        painter.drawPath(path);
    }
    // The loop looks at the token only at every 64th shape, so a cancel after the last look is
    // caught here.
    return !token.isCancelled();
}

// Walks the copies like drawLand(), but draws each run as an open line and leaves the clipping to
// the painter. False means cancelled, with the image only partly drawn.
bool drawLines(QPainter &painter, const MapGeometry &geometry, const std::vector<MapGeometry::Run> &runs,
               const QPen &pen, const std::vector<double> &copies, const Frame &base, const QRectF &view,
               const CancelToken &token)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    int work = 0;
    for (double copy : copies) {
        const QRectF copyView = view.translated(-copy, 0);
        Frame frame = base;
        frame.copy = copy;
        for (const MapGeometry::Run &run : runs) {
            if (!overlaps(run.bounds, copyView))
                continue;
            if (++work % kCancelStride == 0 && token.isCancelled())
                return false;
            const QPolygonF pixels = projectRun(geometry.points(), run, frame);
            painter.drawPolyline(pixels);
        }
    }
    return !token.isCancelled();
}

// A few of the largest places, the biggest first, each only where its name has room and clear
// of the spots.
void drawLabels(QPainter &painter, const MapPlaces &places, const Frame &frame, const std::vector<MapClearSpot> &clear)
{
    const QSizeF size = frame.size;
    // One name per 260000 square pixels, within 3 to 10: 1920 x 1080 gives 7.
    const int wanted = std::clamp(int(size.width() * size.height() / 260000.0), 3, 10);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    constexpr double dot = 3.0;
    constexpr double gap = 5.0;
    const QRectF area = QRectF(QPointF(0, 0), size).adjusted(8, 8, -8, -8);
    std::vector<QRectF> taken;
    // The spots are entered as taken before any place is tried, so names give way to them.
    for (const MapClearSpot &spot : clear) {
        Frame nearest = frame;
        nearest.copy = -std::round(spot.world.x() - frame.camera.centerX);
        const QPointF at = nearest.pixel(spot.world);
        taken.emplace_back(at - QPointF(spot.size.width() / 2.0, spot.size.height() / 2.0), spot.size);
    }
    int drawn = 0;
    QPainterPath text;
    QPainterPath dots;
    for (const MapPlaces::Place &place : places.places()) {
        if (drawn >= wanted)
            break;
        Frame nearest = frame;
        // Picks the copy nearest to the centre, so a place is drawn at most once even when the
        // view shows several worlds. A place at 0.99 seen from 0.02 gets copy -1 and lies 0.03 to
        // the left.
        nearest.copy = -std::round(place.world.x() - frame.camera.centerX);
        const QPointF at = nearest.pixel(place.world);
        if (!area.contains(at))
            continue;
        const double width = metrics.horizontalAdvance(place.name);
        const double height = metrics.height();
        QRectF box(at.x() + dot + gap, at.y() - height / 2.0, width, height);
        // Too close to the right edge, the name moves to the left of its dot: for a dot at 300,
        // from starting at 308 to ending at 292.
        if (box.right() > area.right())
            box.moveRight(at.x() - dot - gap);
        // Joins name and dot and adds a margin, so that neighbouring labels keep a distance.
        const QRectF footprint = box.united(QRectF(at - QPointF(dot, dot), QSizeF(2 * dot, 2 * dot)))
                                     .adjusted(-4, -2, 4, 2);
        // A place without room does not count towards the wanted number, so a smaller one further
        // down the list can take its turn.
        if (!area.contains(box)
            || std::any_of(taken.begin(), taken.end(), [&](const QRectF &r) { return r.intersects(footprint); }))
            continue;
        taken.push_back(footprint);
        ++drawn;
        dots.addEllipse(at, dot, dot);
        // addText() takes the baseline, which lies one ascent below the top of the box.
        text.addText(QPointF(box.left(), box.top() + metrics.ascent()), font, place.name);
    }
    // The halo is stroked for all labels before any is filled, so no halo covers a letter. Half of
    // its 3 pixel pen stays visible outside the outline.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kHaloColor, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(text);
    painter.drawPath(dots);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelColor);
    painter.drawPath(text);
    painter.drawPath(dots);
}

} // namespace

BaseMapRenderer::BaseMapRenderer(QObject *parent) : QObject(parent) {}

// The world is 360 degrees wide, and both limits are inclusive: scale 18000 gives 0.02 and Fine,
// 3600 gives 0.1 and Medium.
MapDetail BaseMapRenderer::detailFor(const MapCamera &camera)
{
    const double degreesPerPixel = 360.0 / camera.scale;
    if (degreesPerPixel <= 0.02)
        return MapDetail::Fine;
    if (degreesPerPixel <= 0.1)
        return MapDetail::Medium;
    return MapDetail::Coarse;
}

// Gives a null image for an empty size, an unusable scale or a cancelled token. It runs on pool
// threads and so must not come to depend on a renderer's members.
QImage BaseMapRenderer::renderImage(const MapCamera &camera, const QSize &size, qreal devicePixelRatio,
                                    const CancelToken &token, const std::vector<MapClearSpot> &clear)
{
    if (size.isEmpty() || !std::isfinite(camera.scale) || camera.scale <= 0.0)
        return {};
    // The image gets the device's pixels while painting stays in logical ones: 400 x 300 at ratio
    // 2 is stored as 800 x 600.
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(seaColor);
    const std::shared_ptr<const MapGeometry> geometry = MapData::geometry(detailFor(camera));
    const std::shared_ptr<const MapPlaces> places = MapData::places();
    if (token.isCancelled())
        return {};

    const double halfWidth = size.width() / 2.0 / camera.scale;
    const double halfHeight = size.height() / 2.0 / camera.scale;
    const QRectF view(camera.centerX - halfWidth, camera.centerY - halfHeight, 2 * halfWidth, 2 * halfHeight);
    const std::vector<double> copies = copiesInView(view);
    const Frame frame{camera, QSizeF(size), 0.0};

    // Declared after the image, so an early return destroys the painter while the image it paints
    // on still exists. The layers follow from bottom to top: land, coasts, borders, names.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!drawLand(painter, *geometry, copies, frame, view, token))
        return {};
    const QPen coast(kCoastColor, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (!drawLines(painter, *geometry, geometry->coastlines(), coast, copies, frame, view, token))
        return {};
    const QPen border(kBorderColor, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (!drawLines(painter, *geometry, geometry->borders(), border, copies, frame, view, token))
        return {};
    drawLabels(painter, *places, frame, clear);
    painter.end();
    if (token.isCancelled())
        return {};
    return image;
}

// done is called later from the event loop, also on a cache hit, so callers need not expect it
// within this call. It gets a null image after a cancel and is not called if this object is
// destroyed first.
void BaseMapRenderer::render(const MapCamera &camera, const QSize &size, qreal devicePixelRatio,
                             const CancelToken &token, std::function<void(const QImage &)> done)
{
    if (std::optional<QImage> image = cached(camera, size, devicePixelRatio)) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image = *image] { done(image); }, Qt::QueuedConnection);
        return;
    }
    // A watcher owned by this object rather than QFuture::then with a context: the continuation
    // of Qt 6.4 asserts when its context is destroyed before the work ends.
    const Key key{camera, size, devicePixelRatio, m_clearSpots};
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, done = std::move(done)] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        // A null image from a cancelled render must stay out of the cache, or a later request for
        // the same view would be answered with it.
        if (!image.isNull())
            remember(key, image);
        done(image);
    });
    // Set after connecting, so that the finished signal cannot be missed. The task captures the
    // key and token by value and not this, so it can outlive the renderer.
    watcher->setFuture(QtConcurrent::run(
        &pool(), [key, token] { return renderImage(key.camera, key.size, key.devicePixelRatio, token, key.clear); }));
}

// The clear spots are part of the key, so changing them makes earlier images miss, as their labels
// were placed around other spots.
std::optional<QImage> BaseMapRenderer::cached(const MapCamera &camera, const QSize &size, qreal devicePixelRatio) const
{
    const Key key{camera, size, devicePixelRatio, m_clearSpots};
    const auto it = std::find_if(m_cache.begin(), m_cache.end(), [&](const auto &entry) { return entry.first == key; });
    if (it == m_cache.end())
        return std::nullopt;
    return it->second;
}

// New images go to the front and the last one drops out. A hit does not move its entry, so the
// time of storing decides, not the last use.
void BaseMapRenderer::remember(const Key &key, const QImage &image)
{
    m_cache.remove_if([&](const auto &entry) { return entry.first == key; });
    m_cache.emplace_front(key, image);
    if (m_cache.size() > kCacheCapacity)
        m_cache.pop_back();
}

// Runs its work once per process, however many renderers call it. The four tasks go to the global
// pool, so they do not occupy the few render threads.
void BaseMapRenderer::preload()
{
    static std::once_flag started;
    std::call_once(started, [] {
        for (MapDetail detail : {MapDetail::Coarse, MapDetail::Medium, MapDetail::Fine})
            QThreadPool::globalInstance()->start([detail] { MapData::geometry(detail); });
        QThreadPool::globalInstance()->start([] { MapData::places(); });
    });
}

QThreadPool &BaseMapRenderer::pool()
{
    // Never destroyed: a pool torn down at exit would wait for renders that read data already gone.
    // Renders still running when the application object goes are waited for then, while the fonts
    // they draw their labels with still exist; one left running past it corrupted the heap.
    static QThreadPool *shared = [] {
        auto *p = new QThreadPool;
        // Half the processor's threads, within 1 to 3: 8 gives 3, 4 gives 2, and 1 gives 0, raised
        // to 1.
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 3));
        p->setObjectName(QStringLiteral("BaseMapRenderer"));
        qAddPostRoutine([] {
            // Drops the renders still queued, so that the wait below covers only those already
            // running.
            shared->clear();
            shared->waitForDone();
        });
        return p;
    }();
    return *shared;
}

} // namespace tavrino
