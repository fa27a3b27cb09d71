// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/BaseMapFrameSet.h"

#include "platform/maps/MapProjection.h"

#include <cmath>

namespace tavrino {

namespace {

// Keeps the last few map images with their cameras and picks the one to show for a view. add()
// holds the vector oldest first; exact() looks for the same view, while best() places each frame
// in the viewport and compares coverage, then zoom. The pointers they return lead into the vector,
// so the next add() or clear() can invalidate them.
bool sameView(const BaseMapFrameSet::Frame &frame, const MapCamera &camera, const QSizeF &viewport)
{
    return MapProjection::sameView(frame.camera, camera) && frame.size == viewport;
}

double coverage(const QRectF &placed, const QSizeF &viewport)
{
    const QRectF seen = placed.intersected(QRectF(QPointF(0, 0), viewport));
    const double area = viewport.width() * viewport.height();
    return area > 0.0 ? seen.width() * seen.height() / area : 0.0;
}

} // namespace

quint64 BaseMapFrameSet::add(const MapCamera &camera, const QSizeF &size, const QImage &image)
{
    std::erase_if(m_frames, [&](const Frame &f) { return sameView(f, camera, size); });
    m_frames.push_back({camera, size, image, m_nextSerial});
    while (int(m_frames.size()) > m_capacity)
        m_frames.erase(m_frames.begin());
    return m_nextSerial++;
}

const BaseMapFrameSet::Frame *BaseMapFrameSet::exact(const MapCamera &camera, const QSizeF &viewport) const
{
    for (const Frame &frame : m_frames) {
        if (sameView(frame, camera, viewport))
            return &frame;
    }
    return nullptr;
}

const BaseMapFrameSet::Frame *BaseMapFrameSet::best(const MapCamera &camera, const QSizeF &viewport) const
{
    // Rounding at the edges must not turn a covering frame into a partial one.
    constexpr double kFull = 0.999;
    const Frame *chosen = nullptr;
    double chosenCoverage = -1.0;
    double chosenZoomError = 0.0;
    for (const Frame &frame : m_frames) {
        // The cap makes covering frames tie at 0.999, so that the zoom decides between them.
        const double c = std::min(coverage(placement(frame, camera, viewport), viewport), kFull);
        // The logarithm treats both directions alike: ratios of 2 and 0.5 both give 0.69.
        const double zoomError = std::abs(std::log(camera.scale / frame.camera.scale));
        if (c > chosenCoverage || (c == chosenCoverage && zoomError < chosenZoomError)) {
            chosen = &frame;
            chosenCoverage = c;
            chosenZoomError = zoomError;
        }
    }
    return chosen;
}

QRectF BaseMapFrameSet::placement(const Frame &frame, const MapCamera &camera, const QSizeF &viewport)
{
    const double ratio = camera.scale / frame.camera.scale;
    const double dx = frame.camera.centerX - camera.centerX;
    // Drops whole worlds to use the nearest copy. With the frame at 0.98 and the camera at 0.02,
    // dx is 0.96 and the frame lies 0.04 to the left.
    const double frameCentreX = camera.centerX + dx - std::round(dx);
    const QPointF centre((frameCentreX - camera.centerX) * camera.scale + viewport.width() / 2.0,
                         (frame.camera.centerY - camera.centerY) * camera.scale + viewport.height() / 2.0);
    const QSizeF size = frame.size * ratio;
    return QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0, size.width(), size.height());
}

} // namespace tavrino
