// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapCamera.h"

#include <QQuickItem>

namespace tavrino {

// Something drawn over a MapItem at geographic coordinates (a pin, a line). The MapItem places
// its overlay children whenever its camera moves; an overlay asks to be placed again when its own
// coordinates or size change, or when it is given to a map.
class MapOverlay : public QQuickItem
{
    Q_OBJECT

public:
    explicit MapOverlay(QQuickItem *parent = nullptr);

    // Moves and shapes the overlay for a camera over a viewport of the parent map's size.
    virtual void place(const MapCamera &camera, const QSizeF &viewport) = 0;

protected:
    // Places the overlay again if its parent is a map.
    void placeOnMap();
    void itemChange(ItemChange change, const ItemChangeData &value) override;
};

} // namespace tavrino
