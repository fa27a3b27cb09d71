// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/TaskRunner.h"
#include "support/TemporaryStore.h"
#include "support/TestTimes.h"

#include <QQmlEngine>

#include <memory>

namespace tavrino::test {

// The library services over a temporary store and a fake library whose clock stands at noon on
// 20 June 2025 in Berlin. The library holds, oldest first:
//   xmas23      photo   24 December 2023
//   newyear24   photo    1 January 2024
//   xmas24      video   25 December 2024, favourite
//   june18      photo   18 June 2025
//   today-a     photo   today 08:00
//   today-b     video   today 09:00
//   today-fav   photo   today 10:00, favourite
// and the album tree: folder "Reisen" with album "Rom" (june18, today-a) and an empty album,
// top-level album "Feste" (xmas23, xmas24), and the smart albums of the fake.
struct MenuFixture
{
    MenuFixture()
    {
        store.clock.setNow(localTime(2025, 6, 20, 12, 0));
        library.addAsset(AssetBuilder(QStringLiteral("xmas23")).created(localTime(2023, 12, 24, 18, 0)));
        library.addAsset(AssetBuilder(QStringLiteral("newyear24")).created(localTime(2024, 1, 1, 0, 30)));
        library.addAsset(
            AssetBuilder(QStringLiteral("xmas24")).created(localTime(2024, 12, 25, 11, 0)).video().favorite());
        library.addAsset(AssetBuilder(QStringLiteral("june18")).created(localTime(2025, 6, 18, 15, 0)));
        library.addAsset(AssetBuilder(QStringLiteral("today-a")).created(localTime(2025, 6, 20, 8, 0)));
        library.addAsset(AssetBuilder(QStringLiteral("today-b")).created(localTime(2025, 6, 20, 9, 0)).video());
        library.addAsset(AssetBuilder(QStringLiteral("today-fav")).created(localTime(2025, 6, 20, 10, 0)).favorite());
        library.addFolder(QStringLiteral("folder:Reisen"), QStringLiteral("Reisen"));
        library.addAlbum(QStringLiteral("album:Rom"), QStringLiteral("Rom"),
                         {QStringLiteral("june18"), QStringLiteral("today-a")}, QStringLiteral("folder:Reisen"));
        library.addAlbum(QStringLiteral("album:Leer"), QStringLiteral("Leer"), {}, QStringLiteral("folder:Reisen"));
        library.addAlbum(QStringLiteral("album:Feste"), QStringLiteral("Feste"),
                         {QStringLiteral("xmas23"), QStringLiteral("xmas24")});
    }

    // A playlist in the store holding the given assets, saved.
    Playlist *playlistWith(const QString &name, const QStringList &identifiers)
    {
        QList<MediaItem *> items;
        for (const QString &identifier : identifiers)
            items << new MediaItem(QUuid::createUuid(), identifier, MediaKind::photo, items.size());
        auto *playlist = new Playlist(name, items, store.clock);
        store.context().insert(playlist);
        std::ignore = store.context().save();
        return playlist;
    }

    // Lets a started album load or menu entry finish.
    void settle() { runUntilSettled(store.scheduler); }

    TemporaryStore store{ModelSchema::schema()};
    FakePhotoLibrary library{store.scheduler};
    FakeReverseGeocoder geocoder{store.scheduler, store.clock};
    LocationNameService placeNames{geocoder, store.scheduler, store.clock, Duration::zero(), std::chrono::seconds(30)};
    QQmlEngine engine;
    std::unique_ptr<LibraryServices> services = std::make_unique<LibraryServices>(
        LibraryServices::Dependencies{store.context(), library, store.clock, store.scheduler, placeNames}, engine);
};

// The local identifiers of the playlist's items in stored order.
inline QStringList identifiers(const Playlist &playlist)
{
    QStringList list;
    for (const MediaItem *item : playlist.items())
        list << item->localIdentifier();
    return list;
}

} // namespace tavrino::test
