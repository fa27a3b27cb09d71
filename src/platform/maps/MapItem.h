// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/BaseMapFrameSet.h"
#include "platform/maps/BaseMapRenderer.h"
#include "platform/maps/MapCamera.h"
#include "platform/maps/MapCameraAnimation.h"
#include "platform/maps/MapRegion.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"

#include <QQuickItem>

#include <vector>

namespace tavrino {

class Clock;

// An offline map without input: the base map for its camera (rendered off the GUI thread) with
// MapPin and MapPolyline children laid over it at their coordinates. The camera is a region that
// can be set at once or animated; while it moves, the item renders the base map at the target
// and at keyframes on the way and scales the image nearest the current zoom in between.
//
// The animation is timed by the injected Scheduler and Clock rather than by QML: the item has to
// know where the camera is going in order to render ahead of it, and tests drive it with the fake
// scheduler frame by frame.
class MapItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool animating READ isAnimating NOTIFY animatingChanged)
    Q_PROPERTY(bool baseMapReady READ isBaseMapReady NOTIFY baseMapReadyChanged)

public:
    // Frames per second of the camera animation.
    static constexpr double kFrameRate = 60.0;
    // Where on the way (as fractions of its duration) an animation renders keyframes.
    static constexpr double kKeyframes[] = {0.25, 0.5, 0.75};

    explicit MapItem(QQuickItem *parent = nullptr);
    ~MapItem() override;

    void setTiming(Scheduler &scheduler, const Clock &clock);

    MapRegion region() const { return m_region; }
    // Shows the region at once, ending any animation.
    void setRegion(const MapRegion &region);
    // Moves the camera to the region over `durationSeconds` on an ease-in-out curve.
    void animateTo(const MapRegion &region, double durationSeconds);

    Q_INVOKABLE void setRegion(double latitude, double longitude, double latitudeDelta, double longitudeDelta);
    Q_INVOKABLE void animateTo(double latitude, double longitude, double latitudeDelta, double longitudeDelta,
                               double durationSeconds);

    // The camera shown now, sampled from the animation while one runs.
    MapCamera camera() const { return m_camera; }
    // Where a coordinate lies in this item for the current camera.
    QPointF pixelFor(const GeoCoordinate &coordinate) const;

    // Puts a MapOverlay child (a MapPin or MapPolyline) where the current camera shows its
    // coordinates. Overlays call it themselves when they change, since a child is not yet an
    // overlay while the base item constructor makes it one. The base map's place names keep
    // clear of the pins.
    void placeOverlay(QQuickItem *child);

    bool isAnimating() const { return m_animating; }
    // True when the camera rests and the base map drawn for exactly this camera is shown.
    bool isBaseMapReady() const { return m_baseMapReady; }

signals:
    void cameraChanged();
    void animatingChanged();
    void baseMapReadyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    struct PendingRender
    {
        MapCamera camera;
        QSize size;
        CancelSource cancel;
    };

    QSize renderSize() const;
    qreal devicePixelRatio() const;
    void showCamera(const MapCamera &camera);
    void tick();
    void stopAnimation();
    // `redraw` renders again also where a frame for the camera is at hand.
    void requestRenders(const std::vector<MapCamera> &cameras, bool redraw = false);
    void rendered(const MapCamera &camera, const QSize &size, const QImage &image);
    void placeOverlays();
    void updateClearSpots();
    void refreshReady();

    Scheduler *m_scheduler;
    const Clock *m_clock;
    BaseMapRenderer *m_renderer;
    MapRegion m_region;
    MapCamera m_camera;
    MapCameraAnimation m_animation;
    double m_animationStart = 0.0;
    ScheduledTimer m_tick;
    bool m_animating = false;
    bool m_baseMapReady = false;
    BaseMapFrameSet m_frames;
    qreal m_framesDevicePixelRatio = 0.0;
    std::vector<PendingRender> m_pending;
    std::vector<MapClearSpot> m_clearSpots;
    quint64 m_shownSerial = 0;
};

} // namespace tavrino
