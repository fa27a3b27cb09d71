// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/MapRouteData.h"
#include "player/MapRouteSlide.h"
#include "player/SlideServices.h"
#include "player/TravelTitleFrame.h"

#include <QObject>
#include <QtQml/qqml.h>

// The player's types that its views use, named in the module Tavrino; the player library knows
// nothing of QML. Objects the player hands to QML keep their C++ owner.
namespace tavrino {

struct MapRouteDataForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapRouteData)
    QML_VALUE_TYPE(mapRouteData)
};

struct SlideServicesForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideServices)
    QML_NAMED_ELEMENT(SlideServices)
};

struct MapRouteSlideForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapRouteSlide)
    QML_NAMED_ELEMENT(MapRouteSlide)
};

struct TravelTitleFrameForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::TravelTitleFrame)
    QML_NAMED_ELEMENT(TravelTitleFrame)
};

} // namespace tavrino
