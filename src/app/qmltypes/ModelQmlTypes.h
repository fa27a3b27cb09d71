// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"

#include <QObject>
#include <QtQml/qqml.h>

// The stored model types the screens reach, named in the module Tavrino so that QML can hold
// them in typed properties. They are registered from here because the model library knows
// nothing of QML; the store makes every instance, never QML. The model classes name their base
// with its namespace because Qt 6.4's type registrar finds a base class by that name only, and
// without it QML would not know them as QObjects.
namespace tavrino {

struct PlaylistForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::Playlist)
    QML_NAMED_ELEMENT(Playlist)
    QML_UNCREATABLE("Playlists are made by the model store.")
};

struct MediaItemForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaItem)
    QML_NAMED_ELEMENT(MediaItem)
    QML_UNCREATABLE("Media items are made by the model store.")
};

struct PlaylistSettingsForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaylistSettings)
    QML_NAMED_ELEMENT(PlaylistSettings)
    QML_UNCREATABLE("Playlist settings are made by the model store.")
};

} // namespace tavrino
