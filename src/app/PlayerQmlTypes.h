// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/SlideshowPlaybackEngine.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

// The player's types that the player window and its views hold in typed properties. The player
// library knows nothing of QML, so they are named in the module Tavrino from here; C++ makes
// every instance.
namespace tavrino {

struct SlideshowPlayerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlayerViewModel)
    QML_NAMED_ELEMENT(SlideshowPlayerViewModel)
    QML_UNCREATABLE("The player window makes its view model.")
};

struct SlideshowPlaybackEngineForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SlideshowPlaybackEngine)
    QML_NAMED_ELEMENT(SlideshowPlaybackEngine)
    QML_UNCREATABLE("The player's view model makes its engine.")
};

} // namespace tavrino
