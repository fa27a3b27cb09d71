// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapCamera.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace tavrino {

// The base map images an item has at hand, each with the camera it was drawn for. While the
// camera moves, the item shows the image that suits the current camera best, scaled and shifted
// into place, until a closer one is rendered.
class BaseMapFrameSet
{
public:
    struct Frame
    {
        MapCamera camera;
        QSizeF size;
        QImage image;
        quint64 serial = 0;
    };

    explicit BaseMapFrameSet(int capacity = 6) : m_capacity(capacity) {}

    // Adds a frame (replacing one for the same camera and size) and drops the oldest beyond the
    // capacity. Returns the frame's serial number.
    quint64 add(const MapCamera &camera, const QSizeF &size, const QImage &image);
    void clear() { m_frames.clear(); }
    bool isEmpty() const { return m_frames.empty(); }
    int size() const { return int(m_frames.size()); }

    // The frame drawn for exactly this camera and viewport, if any.
    const Frame *exact(const MapCamera &camera, const QSizeF &viewport) const;

    // The frame to show for a camera: among those that cover the whole viewport the one with the
    // closest zoom; when none covers it, the one that covers most. Null when the set is empty.
    const Frame *best(const MapCamera &camera, const QSizeF &viewport) const;

    // Where a frame's image lies in the viewport of a camera.
    static QRectF placement(const Frame &frame, const MapCamera &camera, const QSizeF &viewport);

private:
    std::vector<Frame> m_frames;
    int m_capacity;
    quint64 m_nextSerial = 1;
};

} // namespace tavrino
