// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"
#include "loading/MediaAvailabilityStore.h"
#include "playlists/LibraryServices.h"
#include "playlists/editor/MediaItemListModel.h"
#include "playlists/editor/MediaPickerViewModel.h"
#include "playlists/editor/PlaylistEditorViewModel.h"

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

struct PlaylistEditorViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaylistEditorViewModel)
    QML_NAMED_ELEMENT(PlaylistEditorViewModel)
};

struct MediaItemListModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaItemListModel)
    QML_NAMED_ELEMENT(MediaItemListModel)
    QML_UNCREATABLE("An editor makes its item list.")
};

struct MediaPickerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaPickerViewModel)
    QML_NAMED_ELEMENT(MediaPickerViewModel)
    QML_UNCREATABLE("An editor makes its status toast.")
};

} // namespace tavrino
