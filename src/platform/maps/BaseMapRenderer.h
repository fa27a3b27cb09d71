// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapCamera.h"
#include "platform/maps/MapData.h"
#include "platform/system/CancelToken.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>

#include <functional>
#include <list>
#include <optional>
#include <vector>

class QThreadPool;

namespace tavrino {

// A box the place names keep clear of, such as a pin drawn over the map: `size` logical pixels
// centred on a world point.
struct MapClearSpot
{
    QPointF world;
    QSizeF size;

    friend bool operator==(const MapClearSpot &, const MapClearSpot &) = default;
};

// Draws the static part of a map (sea, land, coastlines, national borders and the names of a few
// of the largest places in view) for a camera into an image, off the GUI thread, and keeps the
// last few images so that a camera shown again costs nothing.
class BaseMapRenderer : public QObject
{
    Q_OBJECT

public:
    static const QColor seaColor;
    static const QColor landColor;

    explicit BaseMapRenderer(QObject *parent = nullptr);

    // The data scale that suits the camera's zoom.
    static MapDetail detailFor(const MapCamera &camera);

    // Renders on the calling thread; `size` is in logical pixels. No place name is drawn over a
    // clear spot. Returns a null image when the token is cancelled before the image is complete.
    static QImage renderImage(const MapCamera &camera, const QSize &size, qreal devicePixelRatio,
                              const CancelToken &token = {}, const std::vector<MapClearSpot> &clear = {});

    // Hands `done` the cached image or renders on the shared worker pool; `done` runs later on this
    // object's thread, with a null image when the token was cancelled, and never once this
    // renderer is gone.
    void render(const MapCamera &camera, const QSize &size, qreal devicePixelRatio, const CancelToken &token,
                std::function<void(const QImage &)> done);
    std::optional<QImage> cached(const MapCamera &camera, const QSize &size, qreal devicePixelRatio) const;

    // The spots later renders keep their place names clear of.
    void setClearSpots(std::vector<MapClearSpot> spots) { m_clearSpots = std::move(spots); }

    // Decodes the map data on the worker pool (once per process), so that the first map need not
    // wait for it. Returns at once.
    static void preload();

    // The pool every renderer shares; a few threads, so that keyframes render side by side
    // without starving the rest of the program.
    static QThreadPool &pool();

private:
    struct Key
    {
        MapCamera camera;
        QSize size;
        qreal devicePixelRatio = 1.0;
        std::vector<MapClearSpot> clear;
        friend bool operator==(const Key &, const Key &) = default;
    };

    void remember(const Key &key, const QImage &image);

    std::list<std::pair<Key, QImage>> m_cache;
    std::vector<MapClearSpot> m_clearSpots;
};

} // namespace tavrino
