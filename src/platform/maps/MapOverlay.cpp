// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/MapOverlay.h"

#include "platform/maps/MapItem.h"

namespace tavrino {

// Has the parent place the overlay again, if that parent is a MapItem, whenever the overlay gets a
// new parent or a subclass calls placeOnMap().
MapOverlay::MapOverlay(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void MapOverlay::placeOnMap()
{
    if (auto *map = qobject_cast<MapItem *>(parentItem()))
        map->placeOverlay(this);
}

void MapOverlay::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged)
        placeOnMap();
}

} // namespace tavrino
