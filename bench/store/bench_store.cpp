// SPDX-License-Identifier: GPL-3.0-or-later
// Store figures: opening a large store and building the sidebar's sorted list, saving a full
// reorder of a long playlist, and closing stores of growing size. Prints the median of several
// runs in milliseconds.
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace tavrino;

namespace {

// Times a playlist store on generated data: fill() writes a store into a temporary folder, main()
// opens it again for each run through openStore(), and report() prints the median of the collected
// times. The large store serves both the opening and the closing figures; the reorder has a store
// of its own because it writes its changes back. Each run opens its own container and context, so
// it starts without the objects the run before had loaded. Targets are only printed beside the
// figures, while a failed open or save or a wrong playlist count ends the program through qFatal.
struct Store
{
    // Declared before the context so that it is destroyed after it: members go in reverse order,
    // and the context is built on a reference to this container.
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<ModelContext> context;
};

Store openStore(const QString &folder)
{
    ModelContainer::Options options;
    options.folder = folder;
    StoreError error;
    Store store;
    store.container = ModelContainer::open(ModelSchema::schema(), options, error);
    if (!store.container)
        qFatal("cannot open the store: %s", qPrintable(error.message));
    ModelContext::Options contextOptions;
    // Saving is left to the explicit save() calls, which keeps autosaves out of the timed
    // stretches.
    contextOptions.autosave = false;
    store.context = std::make_unique<ModelContext>(*store.container, Scheduler::system(), Clock::system(),
                                                   contextOptions);
    return store;
}

void fill(const QString &folder, int playlists, int itemsPerPlaylist)
{
    Store store = openStore(folder);
    for (int p = 0; p < playlists; ++p) {
        QList<MediaItem *> items;
        items.reserve(itemsPerPlaylist);
        for (int i = 0; i < itemsPerPlaylist; ++i)
            items.append(new MediaItem(QUuid::createUuid(), QStringLiteral("Urlaub %1/IMG_%2.HEIC").arg(p).arg(i),
                                       MediaKind::photo, i));
        auto *playlist = new Playlist(QStringLiteral("Playlist %1").arg(p), items);
        // The offset climbs to 999 seconds at p = 27 and wraps to 36 at p = 28, so later playlists
        // are not simply newer ones and the sidebar sort has real work.
        playlist->setUpdatedAt(playlist->updatedAt().addSecs(p * 37 % 1000));
        store.context->insert(playlist);
    }
    const StoreResult result = store.context->save();
    if (!result.succeeded())
        qFatal("cannot save: %s", qPrintable(result.error()->message));
}

// Closing costs the same for each object, whatever the size of the store.
constexpr double closeMillisecondsPerThousand = 1.0;

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty; with
// seven runs the result is index 3, the fourth smallest.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *what, const QList<double> &runs, double limit)
{
    std::printf("%-58s median %s ms (min %s, max %s; target < %s ms)\n", what,
                qPrintable(QString::asprintf("%.1f", median(runs))),
                qPrintable(QString::asprintf("%.1f", *std::min_element(runs.begin(), runs.end()))),
                qPrintable(QString::asprintf("%.1f", *std::max_element(runs.begin(), runs.end()))),
                qPrintable(QString::asprintf("%.0f", limit)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 7;

    QTemporaryDir large;
    fill(large.path(), 200, 1000);
    QList<double> openTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        Store store = openStore(large.path());
        const QList<Playlist *> sidebar = store.context->fetch<Playlist>(
            {{}, [](const Playlist &a, const Playlist &b) { return a.updatedAt() > b.updatedAt(); }, -1});
        // Read before the size check, so the figure covers opening, fetching and sorting only.
        openTimes << double(timer.nsecsElapsed()) / 1e6;
        if (sidebar.size() != 200)
            qFatal("expected 200 playlists");
    }
    report("open 200 x 1,000 items and sort the sidebar", openTimes, 300);

    QTemporaryDir longList;
    fill(longList.path(), 1, 10000);
    QList<double> saveTimes;
    QList<double> reorderTimes;
    for (int run = 0; run < runs; ++run) {
        Store store = openStore(longList.path());
        Playlist *playlist = store.context->fetch<Playlist>().first();
        QList<MediaItem *> items = playlist->items();
        QElapsedTimer timer;
        timer.start();
        // With 10,000 items, index i moves to 9999 - i and no item keeps its place, so the save
        // that follows covers a full reorder.
        std::reverse(items.begin(), items.end());
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i]->setOrder(i);
        playlist->setItemsStorage(items);
        playlist->setUpdatedAt(Clock::system().now());
        reorderTimes << double(timer.nsecsElapsed()) / 1e6;
        // Restarted so that the save is timed apart from the reorder in memory.
        timer.restart();
        const StoreResult result = store.context->save();
        saveTimes << double(timer.nsecsElapsed()) / 1e6;
        if (!result.succeeded())
            qFatal("cannot save: %s", qPrintable(result.error()->message));
    }
    report("reorder 10,000 items in memory", reorderTimes, 50);
    report("save the full reorder of 10,000 items", saveTimes, 50);

    // Closing takes time in proportion to the objects loaded: the same per object at every size.
    for (const int loadedPlaylists : {25, 50, 100, 200}) {
        QList<double> closeTimes;
        qsizetype objects = 0;
        for (int run = 0; run < runs; ++run) {
            Store store = openStore(large.path());
            const QList<Playlist *> playlists = store.context->fetch<Playlist>();
            // Fetching brings in all 200 playlists, whichever are expanded below: with 25 of them
            // expanded the count is 200 + 25 x 1,000 = 25,200, which gives a target of 25.2 ms,
            // printed as 25.
            objects = playlists.size();
            for (int p = 0; p < loadedPlaylists; ++p)
                objects += playlists[p]->items().size();
            QElapsedTimer timer;
            timer.start();
            // Only the context's destruction is timed; the container goes at the end of the run,
            // after the time is taken.
            store.context.reset();
            closeTimes << double(timer.nsecsElapsed()) / 1e6;
        }
        report(qPrintable(QStringLiteral("close a store with %L1 objects loaded").arg(objects)), closeTimes,
               double(objects) / 1000.0 * closeMillisecondsPerThousand);
    }
    return 0;
}
