// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/PlayerOverlays.h"
#include "player/SlideshowPlaybackEngine.h"
#include "player/SlideshowPlayerViewModel.h"
#include "player/TravelRoute.h"

#include <QObject>
#include <QtQml/qqml.h>

// The player's types the player views reach, named in the module Tavrino. They are registered
// from here because the player library knows nothing of QML; C++ makes every instance and keeps
// ownership of it.
namespace tavrino {

struct SlideshowPlayerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlayerViewModel)
    QML_NAMED_ELEMENT(SlideshowPlayerViewModel)
    QML_UNCREATABLE("A player window makes its own view model.")
};

struct SlideshowPlaybackEngineForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlaybackEngine)
    QML_NAMED_ELEMENT(SlideshowPlaybackEngine)
    QML_UNCREATABLE("The view model makes its engine.")
};

struct PlayerOverlaysForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlayerOverlays)
    QML_NAMED_ELEMENT(PlayerOverlays)
    QML_UNCREATABLE("The view model makes its overlays.")
};

struct TravelRouteForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::TravelRoute)
    QML_NAMED_ELEMENT(TravelRoute)
    QML_UNCREATABLE("The view model makes its route.")
};

} // namespace tavrino
