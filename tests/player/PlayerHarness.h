// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LoaderHarness.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "player/LocationNameService.h"
#include "player/SlideshowPlayerViewModel.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakeCursorControl.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeScheduler.h"
#include "support/FakeVideoPlayer.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace tavrino::test {

// One item of a test playlist: its asset's identifier and kind, and optionally where and when the
// asset was taken. Items without an asset in the library fail to load.
struct ItemSpec
{
    QString id;
    MediaKind kind = MediaKind::photo;
    std::optional<GeoCoordinate> location;
    std::optional<QDateTime> created;
    bool inLibrary = true;
};

inline ItemSpec photo(const QString &id)
{
    return {id, MediaKind::photo, {}, {}, true};
}
inline ItemSpec at(ItemSpec item, double latitude, double longitude)
{
    item.location = GeoCoordinate{latitude, longitude};
    return item;
}

// A player view model over fakes: library, clock and scheduler, display-sleep inhibitor, cursor,
// place names and video players (every player it makes is kept in `players`). Its playlist is
// built from ItemSpecs, ordered as given.
struct PlayerHarness
{
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
    FakeDisplaySleepInhibitor inhibitor;
    FakeCursorControl cursor;
    FakeReverseGeocoder geocoder{scheduler, clock};
    LocationNameService placeNames{geocoder, scheduler, clock, Duration::zero(), std::chrono::seconds(30)};
    QTemporaryDir temporaryParent;
    QList<QPointer<FakeVideoPlayer>> players;
    quint32 randomValue = 0;
    std::unique_ptr<Playlist> playlist;
    std::unique_ptr<SlideshowPlayerViewModel> model;

    // `sleepInhibitor` replaces the fake one.
    SlideshowPlayerViewModel &make(InputMonitor *inputMonitor = nullptr,
                                   DisplaySleepInhibitor *sleepInhibitor = nullptr)
    {
        AssetLoader::Options options;
        options.temporaryParent = temporaryParent.path();
        options.photoDecodeLimit = QSize(1920, 1080);
        options.playabilityProbe = [](std::shared_ptr<VideoItem>, CancelToken) -> QCoro::Task<bool> { co_return true; };
        options.availabilityService = std::make_shared<NothingLocal>();
        SlideshowPlayerViewModel::Services services{
            library, clock, scheduler, sleepInhibitor ? *sleepInhibitor : inhibitor, cursor, inputMonitor, placeNames,
            {},      {},    options};
        services.videoPlayers = [this](std::shared_ptr<VideoItem> item, QObject *parent) -> VideoPlayer * {
            auto *player = new FakeVideoPlayer(std::move(item), parent);
            players << player;
            return player;
        };
        services.random = [this](quint32 bound) { return bound ? randomValue % bound : 0; };
        model = std::make_unique<SlideshowPlayerViewModel>(std::move(services));
        return *model;
    }

    void addAsset(const ItemSpec &spec)
    {
        PhotoAsset asset = AssetBuilder(spec.id);
        switch (spec.kind) {
        case MediaKind::video:
            asset = AssetBuilder(spec.id).video(60.0);
            asset.pixelWidth = 1920;
            asset.pixelHeight = 1080;
            break;
        case MediaKind::panorama:
            asset.mediaSubtypes = MediaSubtype::photoPanorama;
            asset.pixelWidth = 12000;
            asset.pixelHeight = 2000;
            break;
        case MediaKind::livePhoto:
            asset.mediaSubtypes = MediaSubtype::photoLive;
            asset.pixelWidth = 4032;
            asset.pixelHeight = 3024;
            break;
        case MediaKind::photo:
            asset.pixelWidth = 4000;
            asset.pixelHeight = 3000;
            break;
        }
        asset.location = spec.location;
        asset.creationDate = spec.created;
        library.addAsset(asset);
    }

    Playlist &makePlaylist(const QList<ItemSpec> &specs)
    {
        QList<MediaItem *> items;
        for (qsizetype order = 0; order < specs.size(); ++order) {
            const ItemSpec &spec = specs[order];
            if (spec.inLibrary)
                addAsset(spec);
            items << new MediaItem(QUuid::createUuid(), spec.id, spec.kind, order);
        }
        playlist = std::make_unique<Playlist>(QStringLiteral("Reise"), items, clock);
        return *playlist;
    }

    PlaylistSettings &settings() { return *playlist->settings(); }

    // The item of the playlist at that order.
    MediaItem *item(int order) const
    {
        for (MediaItem *candidate : playlist->items()) {
            if (candidate->order() == order)
                return candidate;
        }
        return nullptr;
    }

    // The order of the engine's current item, -1 without one.
    int currentOrder() const
    {
        const MediaItem *current = model->engine()->currentItem();
        return current ? int(current->order()) : -1;
    }

    // Runs what is due now, and what that makes due, without moving the clock.
    void settle() { scheduler.runDue(); }
    void advance(Duration step) { scheduler.advance(step); }
    void advanceSeconds(double value) { scheduler.advance(seconds(value)); }

    // Advances in steps of 10 ms until `until` holds or `limit` has passed; returns whether it held.
    template <class Predicate>
    bool runUntil(Predicate until, Duration limit)
    {
        const Duration end = clock.monotonicNow() + limit;
        settle();
        while (!until()) {
            if (clock.monotonicNow() >= end)
                return false;
            advance(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Starts the playlist without the title frame and lets the first item load.
    void play(int startAt = 0)
    {
        model->start(playlist.get(), startAt, true);
        settle();
    }

    // A model playing a playlist of `specs` from `startAt`, after `configure` has set the
    // playlist's settings.
    SlideshowPlayerViewModel &playing(const QList<ItemSpec> &specs,
                                      const std::function<void(PlaylistSettings &)> &configure = {}, int startAt = 0)
    {
        makePlaylist(specs);
        if (configure)
            configure(settings());
        SlideshowPlayerViewModel &made = make();
        play(startAt);
        return made;
    }

    FakeVideoPlayer *lastPlayer() const { return players.isEmpty() ? nullptr : players.last().data(); }
    FakeVideoPlayer *videoPlayer() const { return qobject_cast<FakeVideoPlayer *>(model->currentVideoPlayer()); }
    FakeVideoPlayer *clipPlayer() const
    {
        return qobject_cast<FakeVideoPlayer *>(model->currentLivePhotoVideoPlayer());
    }
};

} // namespace tavrino::test
