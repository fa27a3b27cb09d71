// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/PlaybackControl.h"
#include "platform/media/VideoPlayer.h"
#include "player/MapRouteData.h"
#include "player/MapRouteSlide.h"
#include "player/PlayerOverlays.h"
#include "player/SlideServices.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/SlideshowPlayerViewModel.h"
#include "player/TravelRoute.h"
#include "player/TravelTitleFrame.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/PanoramaPan.h"

#include <QObject>
#include <QtQml/qqml.h>

// The player's types as the views see them. The player library knows nothing of QML, so they are
// named here. Objects the player hands to QML keep their C++ owner.
namespace tavrino {

// Makes the player library's types known to QML through gadget structs that hold no state or code.
// Each struct points at a foreign C++ type and carries the registration macros that would
// otherwise stand in that type's own class. The macros chosen decide what QML may do with the
// type: declare instances, only name it, hold it as a value, or merely use instances it is handed.
struct MapRouteDataForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MapRouteData)
    QML_VALUE_TYPE(mapRouteData)
};

// QML can use the name for typed properties but cannot declare an instance; the string is the
// error reported when it tries.
struct SlideServicesForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideServices)
    QML_NAMED_ELEMENT(SlideServices)
    QML_UNCREATABLE("The view model makes its slides' services.")
};

// Without an uncreatable mark QML may declare this type itself, so the class has to stay
// default-constructible.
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

// ThumbnailWall's `viewModel` property is of this type.
struct SlideshowPlayerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlayerViewModel)
    QML_NAMED_ELEMENT(SlideshowPlayerViewModel)
    QML_UNCREATABLE("A player window makes its view model.")
};

struct SlideshowPlaybackEngineForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlaybackEngine)
    QML_NAMED_ELEMENT(SlideshowPlaybackEngine)
    QML_UNCREATABLE("The view model makes its engine.")
};

struct TravelRouteForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::TravelRoute)
    QML_NAMED_ELEMENT(TravelRoute)
    QML_UNCREATABLE("The view model makes its route.")
};

struct PlayerOverlaysForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlayerOverlays)
    QML_NAMED_ELEMENT(PlayerOverlays)
    QML_UNCREATABLE("The view model makes its overlays.")
};

struct KenBurnsMotionForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::KenBurnsMotion)
    QML_NAMED_ELEMENT(KenBurnsMotion)
    QML_UNCREATABLE("The view model makes its motion.")
};

// Registered as a value, so QML works with copies, not with a shared object; value type names
// start in lower case.
struct KenBurnsFrameForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::KenBurnsFrame)
    QML_VALUE_TYPE(kenBurnsFrame)
};

struct PanoramaPanForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PanoramaPan)
    QML_NAMED_ELEMENT(PanoramaPan)
    QML_UNCREATABLE("The view model makes its pan.")
};

// Has no name in QML: instances reached through other types work, but a QML document can neither
// declare one nor name the type for a property.
struct PlaybackControlForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaybackControl)
    QML_ANONYMOUS
};

// The `player` properties of VideoOutputHost and VideoOutputLink have this type.
struct VideoPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::VideoPlayer)
    QML_NAMED_ELEMENT(VideoPlayer)
    QML_UNCREATABLE("The view model makes the players.")
};

} // namespace tavrino
