// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"
#include "loading/MediaAvailabilityStore.h"
#include "playlists/LibraryServices.h"
#include "playlists/sidebar/PlaylistListCommands.h"

#include <QObject>
#include <QtQml/qqml.h>

// The types of the playlist screens and the library services they reach, named in the module
// Tavrino from here because their libraries know nothing of QML. The application makes the
// services; the screens make their own view models.
namespace tavrino {

struct LibraryServicesForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::LibraryServices)
    QML_NAMED_ELEMENT(LibraryServices)
    QML_UNCREATABLE("The window manager creates the library services.")
};

struct AlbumBrowserServiceForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::AlbumBrowserService)
    QML_NAMED_ELEMENT(AlbumBrowserService)
    QML_UNCREATABLE("The library services make the one album browser.")
};

struct MediaAvailabilityStoreForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaAvailabilityStore)
    QML_NAMED_ELEMENT(MediaAvailabilityStore)
    QML_UNCREATABLE("An editor makes its availability store.")
};

struct PlaylistListCommandsForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaylistListCommands)
    QML_NAMED_ELEMENT(PlaylistListCommands)
};

} // namespace tavrino
