// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/maps/MapItem.h"
#include "platform/maps/MapOverlay.h"
#include "platform/maps/MapPin.h"
#include "platform/maps/MapPolyline.h"

#include <QObject>
#include <QtQml/qqml.h>

// Our offline map with its pins and lines, named in the module Tavrino so that the map slides
// can lay them out in QML. The maps library knows nothing of QML. Pins and lines name their base
// with its namespace, the name under which Qt 6.4's type registrar finds it.
namespace tavrino {

struct MapOverlayForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapOverlay)
    QML_ANONYMOUS
};

struct MapItemForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapItem)
    QML_NAMED_ELEMENT(MapItem)
};

struct MapPinForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapPin)
    QML_NAMED_ELEMENT(MapPin)
};

struct MapPolylineForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapPolyline)
    QML_NAMED_ELEMENT(MapPolyline)
};

} // namespace tavrino
