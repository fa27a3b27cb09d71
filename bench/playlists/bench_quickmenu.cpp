// SPDX-License-Identifier: GPL-3.0-or-later
// How long the big additions take and how long they hold the GUI thread: a holiday rule, a 30-day
// fixed-day rule and "Letzte 30 Tage" applied to a playlist over a synthetic index of 100,000
// assets, a 10,000-asset album added to a playlist, and the album sync of a linked playlist (a
// re-sync that changes nothing, and one that brings back the whole album), each with the store's
// insertions and save (targets: each under 1 s, the GUI thread never blocked longer than 8 ms).
// A timer in the GUI thread's own event loop measures its longest gap while an operation runs.
// The stages of the additions (library query, item creation, insertion into the context, save)
// are timed one by one (the save's hand-over to the store's writer, the part left on the GUI
// thread, apart), and a bulk insert of as many rows through the sqlite3 tool puts the
// store's save beside an independent tool.
#include "IndexBackedLibrary.h"
#include "SyntheticIndex.h"

#include "library/AlbumSyncService.h"
#include "library/AssetEntry.h"
#include "library/QuickPlaylistService.h"
#include "library/SeasonalPickerService.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/RandomUuid.h"
#include "platform/system/Clock.h"
#include "platform/system/PromptWakeups.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "playlists/menus/QuickPlaylistMenuModel.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeScheduler.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A store as the app opens it: saves written on the store's worker, work spread over turns on the
// real scheduler. The fake clock and scheduler serve the services that want them.
struct AppStore
{
    AppStore()
    {
        ModelContainer::Options options;
        options.folder = folder.path();
        StoreError error;
        container = ModelContainer::open(ModelSchema::schema(), options, error);
        if (!container)
            qFatal("bench_quickmenu: %s", qPrintable(error.message));
        ModelContext::Options contextOptions;
        contextOptions.autosave = false;
        contextOptions.writeOnWorker = true;
        m_context = std::make_unique<ModelContext>(*container, Scheduler::system(), Clock::system(), contextOptions);
    }

    ModelContext &context() { return *m_context; }

    QTemporaryDir folder;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<ModelContext> m_context;
};

// A menu in add mode over its own store and services on the real scheduler, as in the app; each
// run adds to a fresh playlist.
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
    AppStore store;
    test::FakeReverseGeocoder geocoder{store.scheduler, store.clock};
    LocationNameService placeNames{geocoder, store.scheduler, store.clock, Duration::zero(), std::chrono::seconds(30)};
    QQmlEngine engine;
    LibraryServices services{{store.context(), library, store.clock, Scheduler::system(), placeNames}, engine};
    QuickPlaylistMenuModel menu;
};

// One operation's run: its whole time and the GUI thread's longest gap between two turns of its
// event loop meanwhile (a 1 ms timer ticks in that loop).
struct Run
{
    double totalMs = 0;
    double longestGapMs = 0;
};

// Runs `start` in the event loop until it calls its `finished` argument.
Run runInEventLoop(const std::function<void(std::function<void()>)> &start)
{
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    Run run;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        run.longestGapMs = std::max(run.longestGapMs, msSince(sinceTick));
        sinceTick.restart();
    });
    QTimer::singleShot(0, &loop, [&] {
        tick.start();
        sinceTick.start();
        total.start();
        start([&] {
            run.totalMs = msSince(total);
            run.longestGapMs = std::max(run.longestGapMs, msSince(sinceTick));
            tick.stop();
            loop.quit();
        });
    });
    loop.exec();
    return run;
}

struct Figures
{
    double medianMs = 0;
    double fastestMs = 0;
    double slowestMs = 0;
    double medianGapMs = 0;
    double longestGapMs = 0;
};

Figures summarise(std::vector<Run> runs)
{
    Figures figures;
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.totalMs < b.totalMs; });
    figures.medianMs = runs[runs.size() / 2].totalMs;
    figures.fastestMs = runs.front().totalMs;
    figures.slowestMs = runs.back().totalMs;
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.longestGapMs < b.longestGapMs; });
    figures.medianGapMs = runs[runs.size() / 2].longestGapMs;
    figures.longestGapMs = runs.back().longestGapMs;
    return figures;
}

void print(const char *what, const Figures &figures, int items)
{
    std::printf("%s: %.1f ms median (%.1f-%.1f; %d items; target < 1000 ms); GUI thread blocked at most %.1f ms "
                "(median of runs %.1f; target 8 ms)\n",
                what, figures.medianMs, figures.fastestMs, figures.slowestMs, items, figures.longestGapMs,
                figures.medianGapMs);
}

// Calls `finished` once the store's writer has written what it was given.
void whenWritten(ModelContext &context, const std::function<void()> &finished)
{
    if (context.isWriting())
        QObject::connect(&context, &ModelContext::writesSettled, &context, finished, Qt::SingleShotConnection);
    else
        finished();
}

// `runs` additions through the menu, each to a fresh playlist, finished when the menu has reported
// and the store's writer has written the addition.
Figures menuAdditions(MenuBench &bench, int runs, const std::function<void()> &entry, int &items)
{
    std::vector<Run> measured;
    for (int i = 0; i < runs; ++i) {
        Playlist &playlist = bench.freshPlaylist();
        measured.push_back(runInEventLoop([&](const std::function<void()> &finished) {
            QObject::connect(
                &bench.menu, &QuickPlaylistMenuModel::addCompleted, &bench.menu,
                [&bench, finished] { whenWritten(bench.store.context(), finished); }, Qt::SingleShotConnection);
            entry();
        }));
        items = int(playlist.items().size());
    }
    return summarise(measured);
}

// The stages of one addition of `entries` to a fresh playlist, timed one by one.
struct Stages
{
    double queryMs = 0;
    double creationMs = 0;
    double insertionMs = 0;
    double handOverMs = 0; // on the GUI thread: the changes taken as values for the writer
    double saveMs = 0;     // until the writer has written them
};

Stages additionStages(MenuBench &bench, const std::function<QList<AssetEntry>()> &query)
{
    Stages stages;
    QElapsedTimer timer;
    timer.start();
    const QList<AssetEntry> entries = query();
    stages.queryMs = msSince(timer);
    Playlist &playlist = bench.freshPlaylist();
    timer.restart();
    QList<MediaItem *> items;
    items.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        items.append(new MediaItem(randomUuid(), entries[i].localIdentifier, entries[i].kind, i));
    stages.creationMs = msSince(timer);
    timer.restart();
    for (MediaItem *item : std::as_const(items)) {
        item->setPlaylist(&playlist);
        bench.store.context().insert(item);
    }
    stages.insertionMs = msSince(timer);
    timer.restart();
    QCoro::Task<StoreResult> writing = bench.store.context().saveInBackground();
    stages.handOverMs = msSince(timer);
    std::ignore = QCoro::waitFor(writing);
    stages.saveMs = msSince(timer);
    return stages;
}

void print(const Stages &stages)
{
    std::printf("  stages on their own: library query %.1f ms, item creation %.1f ms, insertion into the context "
                "%.1f ms, save %.1f ms (of it on the GUI thread, handing the changes to the writer: %.1f ms)\n",
                stages.queryMs, stages.creationMs, stages.insertionMs, stages.saveMs, stages.handOverMs);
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
    return msSince(timer);
}

void printTool(const QString &databasePath, int rows, const Stages &stages)
{
    const double toolMs = sqliteInsertMs(databasePath, rows);
    if (toolMs >= 0)
        std::printf("  sqlite3 tool inserting %d rows in one transaction (process start included): %.1f ms; "
                    "store save / tool = %.1f\n",
                    rows, toolMs, stages.saveMs / toolMs);
}

// `runs` album syncs of `playlist`; `prepare` puts it into the state each run starts from.
Figures albumSyncs(MenuBench &bench, Playlist &playlist, int runs, const std::function<void()> &prepare,
                   SyncCounts &counts)
{
    std::vector<Run> measured;
    for (int i = 0; i < runs; ++i) {
        prepare();
        measured.push_back(runInEventLoop([&](const std::function<void()> &finished) {
            QCoro::connect(bench.services.albumSync().syncWithAlbum(&playlist, bench.store.context()), &bench.menu,
                           [&counts, finished](const ServiceResult<SyncCounts> &result) {
                               if (result.succeeded())
                                   counts = result.value();
                               else
                                   std::fprintf(stderr, "bench_quickmenu: the sync failed: %s\n",
                                                qPrintable(result.error()->message));
                               finished();
                           });
        }));
    }
    return summarise(measured);
}

} // namespace

int main(int argc, char **argv)
{
    preferPromptWakeups(); // as the program's main does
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
    const QuickPlaylistFilters all{true, true, false};
    const SeasonalPickerService picker(indexed, seasonal.store.clock, QTimeZone::systemTimeZone());
    int items = 0;
    Figures figures = menuAdditions(
        seasonal, 7, [&] { seasonal.menu.applySeasonalRule(christmas, *seasonal.menu.existingPlaylist()); }, items);
    print("seasonal holiday rule applied, 3 days x 26 years", figures, items);
    figures = menuAdditions(
        seasonal, 7, [&] { seasonal.menu.applySeasonalRule(juneDays, *seasonal.menu.existingPlaylist()); }, items);
    print("seasonal fixed-day rule applied, 30 days x 26 years", figures, items);
    const int juneItems = items;
    const Stages juneStages = additionStages(
        seasonal, [&] { return picker.matchRule(juneDays, all, seasonal.store.clock.now()).entries; });
    print(juneStages);
    printTool(folder.filePath(u"june.sqlite"_s), juneItems, juneStages);
    figures = menuAdditions(
        seasonal, 7, [&] { seasonal.menu.addDateRange(QuickPlaylistMenuModel::LastThirtyDays); }, items);
    print("\"Letzte 30 Tage\" added", figures, items);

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
    figures = menuAdditions(
        album, 5, [&] { album.menu.addAlbum(collection); }, items);
    print("album of 10000 assets added", figures, items);
    // The last addition left a playlist linked to the album and holding all of it.
    Playlist &linked = *album.menu.existingPlaylist();
    SyncCounts counts;
    figures = albumSyncs(
        album, linked, 5, [] {}, counts);
    print("album re-synced, nothing changed", figures, int(linked.items().size()));
    const auto emptied = [&] {
        for (MediaItem *item : linked.items())
            album.store.context().remove(item);
        std::ignore = album.store.context().save();
    };
    figures = albumSyncs(album, linked, 5, emptied, counts);
    print("album re-synced into the emptied playlist", figures, counts.added);
    const Stages albumStages = additionStages(album, [&] {
        return AssetEntry::fromAssets(
            QuickPlaylistService(albumLibrary, album.store.clock).fetchAlbumAssets(collection, all));
    });
    print(albumStages);
    printTool(folder.filePath(u"album.sqlite"_s), albumSize, albumStages);
    return 0;
}
