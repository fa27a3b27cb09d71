// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"
#include "loading/MediaAvailabilityStore.h"
#include "playlists/LibraryServices.h"
#include "playlists/editor/MediaItemListModel.h"
#include "playlists/editor/MediaPickerViewModel.h"
#include "playlists/editor/PlaylistEditorViewModel.h"
#include "playlists/menus/AlbumMenuModel.h"
#include "playlists/menus/QuickPlaylistMenuModel.h"
#include "playlists/menus/SeasonalPickerModels.h"
#include "playlists/menus/SeasonalPickerViewModel.h"
#include "playlists/rows/MediaItemRowModel.h"
#include "playlists/rows/MediaThumbnail.h"
#include "playlists/settings/PlaylistSettingsForm.h"
#include "playlists/sidebar/PlaylistListCommands.h"

#include <QObject>
#include <QtQml/qqml.h>

// The types of the playlist screens and the library services they reach, named in the module
// Tavrino from here because their libraries know nothing of QML. The application makes the
// services; the screens make their own view models.
namespace tavrino {

// Registers the playlist screens' types with QML through stateless gadget structs, each pointing
// at a class from another library. The types fall into two groups. Those without QML_UNCREATABLE
// can be declared directly in a QML document, while the others are only named there and their
// instances have to come from C++. The string given to QML_UNCREATABLE is the error shown when QML
// tries to create one.
struct LibraryServicesForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::LibraryServices)
    QML_NAMED_ELEMENT(LibraryServices)
    QML_UNCREATABLE("The window manager creates the library services.")
};

// Creation is barred so that QML uses the one shared browser and cannot add a second beside it.
struct AlbumBrowserServiceForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::AlbumBrowserService)
    QML_NAMED_ELEMENT(AlbumBrowserService)
    QML_UNCREATABLE("The library services make the one album browser.")
};

// Belongs to an editor, so QML reaches it through its owner and does not declare one.
struct MediaAvailabilityStoreForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaAvailabilityStore)
    QML_NAMED_ELEMENT(MediaAvailabilityStore)
    QML_UNCREATABLE("An editor makes its availability store.")
};

// Declared by QML itself, so the class must remain default-constructible; anything it works on has
// to be set after construction.
struct MediaItemRowModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaItemRowModel)
    QML_NAMED_ELEMENT(MediaItemRowModel)
};

struct MediaThumbnailForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MediaThumbnail)
    QML_NAMED_ELEMENT(MediaThumbnail)
};

// Creatable, unlike PlaylistSettings in ModelQmlTypes.h, whose instances come from the model
// store.
struct PlaylistSettingsFormForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaylistSettingsForm)
    QML_NAMED_ELEMENT(PlaylistSettingsForm)
};

// The creatable entry point of the quick-playlist menu: the pickers and album entries registered
// below are made on the C++ side and cannot be declared.
struct QuickPlaylistMenuModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::QuickPlaylistMenuModel)
    QML_NAMED_ELEMENT(QuickPlaylistMenuModel)
};

// A new picker is made for every opening, so its choices do not carry over by way of the object
// itself.
struct SeasonalPickerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::SeasonalPickerViewModel)
    QML_NAMED_ELEMENT(SeasonalPickerViewModel)
    QML_UNCREATABLE("The quick-playlist menu makes a picker for every opening.")
};

struct AlbumMenuModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::AlbumMenuModel)
    QML_NAMED_ELEMENT(AlbumMenuModel)
    QML_UNCREATABLE("The quick-playlist menu makes its album entries.")
};

struct ChosenDaysModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::ChosenDaysModel)
    QML_NAMED_ELEMENT(ChosenDaysModel)
    QML_UNCREATABLE("A seasonal picker makes its chosen days.")
};

struct HolidayChoiceModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::HolidayChoiceModel)
    QML_NAMED_ELEMENT(HolidayChoiceModel)
    QML_UNCREATABLE("A seasonal picker makes its holiday list.")
};

// Two types describe the months of a picker: this one for the months and MonthDaysModel for the
// days in them.
struct MonthDayGridModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MonthDayGridModel)
    QML_NAMED_ELEMENT(MonthDayGridModel)
    QML_UNCREATABLE("A seasonal picker makes its months.")
};

struct MonthDaysModelForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::MonthDaysModel)
    QML_NAMED_ELEMENT(MonthDaysModel)
    QML_UNCREATABLE("A seasonal picker makes the days of its months.")
};

// Declared by QML, whereas the item list and availability store that an editor makes are
// uncreatable.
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

// QML_FOREIGN has to follow a renamed or moved C++ class, while the name in QML_NAMED_ELEMENT is
// the one QML documents use and can stay.
struct PlaylistListCommandsForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::PlaylistListCommands)
    QML_NAMED_ELEMENT(PlaylistListCommands)
};

} // namespace tavrino
