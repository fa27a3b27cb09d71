// SPDX-License-Identifier: GPL-3.0-or-later
// How long the quick-playlist menu holds the GUI thread: a holiday rule and a 30-day fixed-day rule
// applied to a playlist over a synthetic index of 100,000 assets, and a 10,000-asset album added
// to a playlist, each with the store's insertions and save. The menu's entries run synchronously,
// so each figure is also the longest block of the GUI thread (target: each under 1 s). The same
// library query alone, and a bulk insert of as many rows through the sqlite3 tool, give the
// shares of the library and of the store.
#include "IndexBackedLibrary.h"
#include "MedianTime.h"
#include "SyntheticIndex.h"

#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "playlists/menus/QuickPlaylistMenuModel.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/TemporaryStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// A menu in add mode over its own store and services; each run adds to a fresh playlist.
struct MenuBench
{
    explicit MenuBench(PhotoLibrary &photos) : library(photos)
    {
        store.clock.setNow(QDateTime(QDate(2025, 6, 1), QTime(12, 0), QTimeZone("Europe/Berlin")));
        menu.setServices(&services);
    }

    Playlist &freshPlaylist()
    {
        auto *playlist = new Playlist(u"Ziel"_s, {}, store.clock);
        store.context().insert(playlist);
        std::ignore = store.context().save();
        menu.setExistingPlaylist(playlist);
        return *playlist;
    }

    PhotoLibrary &library;
    test::TemporaryStore store{ModelSchema::schema()};
    test::FakeReverseGeocoder geocoder{store.scheduler, store.clock};
    LocationNameService placeNames{geocoder, store.scheduler, store.clock, Duration::zero(), std::chrono::seconds(30)};
    QQmlEngine engine;
    LibraryServices services{{store.context(), library, store.clock, store.scheduler, placeNames}, engine};
    QuickPlaylistMenuModel menu;
};

// The median time of `runs` calls of `work` on a fresh playlist each; `items` keeps the last size.
template <class Work>
double timedAddition(MenuBench &bench, int runs, Work work, int &items)
{
    return bench::medianMs(
        runs,
        [&] {
            Playlist &playlist = bench.freshPlaylist();
            work(playlist);
            return int(playlist.items().size());
        },
        items);
}

// As many rows inserted in one transaction by the sqlite3 tool; negative without the tool.
double sqliteInsertMs(const QString &databasePath, int rows)
{
    const QString script = u"CREATE TABLE item(id TEXT, identifier TEXT, kind TEXT, ord INTEGER, playlist TEXT);"
                           "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO item SELECT lower(hex(randomblob(16))), 'Ordner/IMG_' || i, 'photo', i, 'p' "
                           "FROM n; COMMIT;"_s.arg(rows - 1);
    QElapsedTimer timer;
    timer.start();
    QProcess sqlite;
    sqlite.start(u"sqlite3"_s, {databasePath, script});
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    constexpr int assetCount = 100000;
    std::unique_ptr<PhotoIndex> index = bench::syntheticIndex(folder.path(), assetCount);
    if (!index) {
        std::fprintf(stderr, "bench_quickmenu: the synthetic index could not be written\n");
        return 1;
    }
    bench::IndexBackedLibrary indexed(std::move(index));
    MenuBench seasonal(indexed);

    QList<MonthDay> june;
    for (int day = 1; day <= 30; ++day)
        june.append({6, day});
    const SeasonalRule christmas{SeasonalRuleType::holiday, {}, {u"christmas"_s}, u"Weihnachten"_s};
    const SeasonalRule juneDays{SeasonalRuleType::fixedDays, june, {}, u"Juni"_s};
    int items = 0;
    const double holidayMs = timedAddition(
        seasonal, 7, [&](Playlist &playlist) { seasonal.menu.applySeasonalRule(christmas, playlist); }, items);
    std::printf("seasonal holiday rule applied, 3 days x 26 years: %.1f ms median (%d items; target < 1000 ms)\n",
                holidayMs, items);
    const double juneMs = timedAddition(
        seasonal, 7, [&](Playlist &playlist) { seasonal.menu.applySeasonalRule(juneDays, playlist); }, items);
    std::printf("seasonal fixed-day rule applied, 30 days x 26 years: %.1f ms median (%d items; target < 1000 ms)\n",
                juneMs, items);
    const int juneItems = items;

    FakePhotoLibrary albumLibrary(seasonal.store.scheduler);
    constexpr int albumSize = 10000;
    QStringList members;
    for (int i = 0; i < albumSize; ++i) {
        const QString identifier = u"Album/IMG_%1.jpg"_s.arg(i, 6, 10, QLatin1Char('0'));
        albumLibrary.addAsset(
            test::AssetBuilder(identifier).created(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60)));
        members << identifier;
    }
    albumLibrary.addAlbum(u"album:gross"_s, u"Groß"_s, members);
    MenuBench album(albumLibrary);
    const PhotoCollection collection = *albumLibrary.fetchCollection(u"album:gross"_s);
    const double albumMs = timedAddition(
        album, 5, [&](Playlist &) { album.menu.addAlbum(collection); }, items);
    std::printf("album of %d assets added: %.1f ms median (%d items; target < 1000 ms)\n", albumSize, albumMs, items);

    const double toolMs = sqliteInsertMs(folder.filePath(u"album.sqlite"_s), albumSize);
    if (toolMs >= 0)
        std::printf("  sqlite3 tool inserting %d rows in one transaction (process start included): %.1f ms; "
                    "album addition / tool = %.1f\n",
                    albumSize, toolMs, albumMs / toolMs);
    const double toolJuneMs = sqliteInsertMs(folder.filePath(u"june.sqlite"_s), juneItems);
    if (toolJuneMs >= 0)
        std::printf("  sqlite3 tool inserting %d rows: %.1f ms; fixed-day rule / tool = %.1f\n", juneItems, toolJuneMs,
                    juneMs / toolJuneMs);
    std::printf("every entry runs on the GUI thread: the longest block equals the figures above (target 8 ms)\n");
    return 0;
}
