// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist editor over a playlist of 10,000 items, on the real QML module and a folder library
// of real JPEG files (dated and located, so that every row shows a date and a place), and prints:
//   - the fixture's making (files, library scan, store), apart from every figure below;
//   - the open: from handing the editor its playlist to the first frame with rows, the first
//     run and p50 of 5 more. As in the application, the main window is on screen before any
//     editor opens: the first open pays what a first editor pays, not the process's first
//     window (the graphics driver, the style), which the application pays at its start;
//   - the same items read back from the store file: the store's fetch against the sqlite3
//     command line reading the same rows in the same order, in the same run;
//   - scrolling with thumbnails loading, frame intervals p50/p99/worst: at a flick's pace (40 px a
//     frame) and end to end at a page a frame, as dragging the scroll bar does;
//   - thumbnails after a stop: from the last frame of a fast scroll to the first frame where every
//     row on screen shows its thumbnail, p50/worst over several stops;
//   - a drag of one row to the far end: the edit with its save and the rows' update.
// Figures only; nothing here passes or fails on time. Run under xvfb-run for real frames:
//
//     xvfb-run -a -s "-screen 0 1920x1080x24" bench_editor [items]    (default 10000)

#include "app/FakeFolderChooser.h"
#include "app/frame/WindowManager.h"
#include "media-writer/MediaWriter.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/PromptWakeups.h"
#include "player/LocationNameService.h"
#include "playlists/EditorWindowQml.h"
#include "playlists/editor/MediaItemOrdering.h"
#include "playlists/editor/PlaylistEditorViewModel.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeUpdater.h"
#include "support/Percentile.h"
#include "support/ScannedLibrary.h"
#include "support/TemporaryStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace tavrino;
using namespace Qt::StringLiterals;
using tavrino::test::percentile;

namespace {

constexpr int waitLimitMs = 600000;
constexpr int openRuns = 5;
constexpr double flickStep = 40.0;
constexpr int flickFrames = 600;
constexpr int stops = 8;
constexpr int framesBeforeStop = 20;

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString figures(const QList<double> &values)
{
    return u"p50 %1 ms, p99 %2 ms, worst %3 ms"_s.arg(percentile(values, 0.5), 0, 'f', 1)
        .arg(percentile(values, 0.99), 0, 'f', 1)
        .arg(percentile(values, 1.0), 0, 'f', 1);
}

// Turns the event loop until `done` holds, checked on every event the loop handles and never
// slept between turns, so a figure is the editor's own.
void runUntil(const std::function<bool()> &done, const char *failure)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > waitLimitMs)
            qFatal("%s", failure);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
}

// `count` files of one dated, located JPEG, each a hard link of its own name, so that every item
// is a file to the library while the folder stays small.
std::unique_ptr<FolderPhotoLibrary> writeLibrary(const QTemporaryDir &root, const QTemporaryDir &cache, int count,
                                                 QStringList &identifiers)
{
    media::JpegTags tags;
    tags.dateTimeOriginal = QDateTime(QDate(2024, 7, 14), QTime(16, 30), Qt::UTC);
    tags.gps = media::GeoPosition{52.52, 13.405, std::nullopt};
    const QString original = root.filePath(u"original.jpg"_s);
    if (!media::writeJpeg(original, QSize(2400, 1600), tags).ok())
        qFatal("the benchmark photo could not be written");
    for (int index = 0; index < count; ++index) {
        const QString name = u"IMG_%1.jpg"_s.arg(index, 5, 10, QLatin1Char('0'));
        std::error_code error;
        std::filesystem::create_hard_link(original.toStdString(), root.filePath(name).toStdString(), error);
        if (error)
            qFatal("could not link %s", qPrintable(name));
        identifiers << name;
    }
    QFile::remove(original);
    std::unique_ptr<FolderPhotoLibrary> library = test::openScannedLibrary(root.path(), cache.path(), waitLimitMs);
    if (!library)
        qFatal("the library scan did not finish");
    return library;
}

// The application's window manager over the library, the store and the system clock, and editors
// of the stored playlist in windows of their own.
struct Editors
{
    Editors(PhotoLibrary &library, const QStringList &identifiers)
    {
        engine.addImportPath(u"qrc:/qt/qml"_s);
        geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
        frame = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo()),
            nullptr, Clock::system(), Scheduler::system(), placeNames});
        QList<MediaItem *> items;
        items.reserve(identifiers.size());
        for (qsizetype index = 0; index < identifiers.size(); ++index)
            items << new MediaItem(QUuid::createUuid(), identifiers.at(index), MediaKind::photo, index);
        playlist = new Playlist(u"Bank"_s, items, store.clock);
        store.context().insert(playlist);
        if (!store.context().save().succeeded())
            qFatal("the benchmark playlist could not be saved");
        component.setData(test::editorWindowQml, QUrl());
    }

    // The application's main window, shown to its first frame, as a started application has it
    // before a playlist can be chosen.
    void showMainWindow()
    {
        mainWindow = frame->openMainWindow();
        if (!mainWindow)
            qFatal("the main window did not open");
        bool shown = false;
        QObject receiver;
        QObject::connect(mainWindow, &QQuickWindow::frameSwapped, &receiver, [&] { shown = true; });
        runUntil([&] { return shown; }, "the main window never showed");
    }

    // A new editor window, shown; its time from being handed the playlist to its first frame with
    // rows.
    double open()
    {
        window.reset();
        QElapsedTimer timer;
        timer.start();
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{u"frame"_s, QVariant::fromValue(frame.get())}, {u"playlist"_s, QVariant::fromValue(playlist)}})));
        if (!window)
            qFatal("%s", qPrintable(component.errorString()));
        bool rowsShown = false;
        // Receives the frames; the ones still queued when it goes go with it.
        QObject receiver;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &receiver,
                         [&] { rowsShown = rowsShown || row(0) != nullptr; });
        window->show();
        runUntil([&] { return rowsShown; }, "the editor never showed its rows");
        return millisecondsSince(timer);
    }

    QQuickItem *list() const { return window->findChild<QQuickItem *>(u"mediaList"_s); }

    QQuickItem *row(int index) const
    {
        QQuickItem *shown = list();
        QQuickItem *item = nullptr;
        if (shown)
            QMetaObject::invokeMethod(shown, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }

    // Whether every row inside the list's viewport holds its thumbnail.
    bool thumbnailsShown() const
    {
        QQuickItem *shown = list();
        const qreal top = shown->property("contentY").toReal();
        const qreal bottom = top + shown->height();
        const auto *content = shown->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *item : content->childItems()) {
            if (!item->isVisible() || !item->objectName().startsWith(u"mediaRow_"_s) || item->y() >= bottom
                || item->y() + item->height() <= top)
                continue;
            const QObject *model = item->findChild<QObject *>(u"rowModel"_s);
            if (!model || !model->property("hasThumbnail").toBool())
                return false;
        }
        return true;
    }

    // Moves the list by `step` once a frame, for `frames` frames or, with none, to its end; the
    // intervals between the frames.
    QList<double> scroll(double step, int frames = 0)
    {
        QQuickItem *shown = list();
        QList<double> intervals;
        QElapsedTimer interval;
        bool done = false;
        // Receives the frames; the ones still queued when it goes go with it.
        QObject receiver;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &receiver, [&] {
            if (interval.isValid())
                intervals << millisecondsSince(interval);
            interval.start();
            const bool atEnd = shown->property("atYEnd").toBool();
            if ((frames > 0 && intervals.size() >= frames) || (frames == 0 && atEnd)) {
                done = true;
                return;
            }
            shown->setProperty("contentY", shown->property("contentY").toReal() + step);
        });
        window->update();
        runUntil([&] { return done; }, "the scroll stopped early");
        return intervals;
    }

    // From the last frame of a fast scroll ending at `row` to the first frame with every row on
    // screen showing its thumbnail.
    double thumbnailsAfterStopAt(int row)
    {
        QQuickItem *shown = list();
        QMetaObject::invokeMethod(shown, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        const qreal page = shown->height();
        const qreal stop = shown->property("contentY").toReal();
        shown->setProperty("contentY", std::max(0.0, stop - page * framesBeforeStop));
        scroll(page, framesBeforeStop);
        QElapsedTimer timer;
        timer.start();
        bool complete = false;
        // Receives the frames; the ones still queued when it goes go with it.
        QObject receiver;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &receiver,
                         [&] { complete = complete || thumbnailsShown(); });
        window->update();
        runUntil([&] { return complete; }, "the thumbnails on screen never all came");
        return millisecondsSince(timer);
    }

    test::TemporaryStore store{ModelSchema::schema()};
    QQmlEngine engine;
    test::FakeUpdater updater;
    test::FakeFolderChooser chooser;
    test::FakeReverseGeocoder geocoder{Scheduler::system(), Clock::system()};
    LocationNameService placeNames{geocoder, Scheduler::system(), Clock::system(), Duration::zero(), Duration::zero()};
    std::unique_ptr<WindowManager> frame;
    QQuickWindow *mainWindow = nullptr;
    Playlist *playlist = nullptr;
    QQmlComponent component{&engine};
    std::unique_ptr<QQuickWindow> window;
};

void readBack(QTextStream &out, const QStringList &identifiers)
{
    test::TemporaryStore store(ModelSchema::schema());
    QList<MediaItem *> items;
    for (qsizetype index = 0; index < identifiers.size(); ++index)
        items << new MediaItem(QUuid::createUuid(), identifiers.at(index), MediaKind::photo, index);
    store.context().insert(new Playlist(u"Bank"_s, items, store.clock));
    if (!store.context().save().succeeded())
        qFatal("the benchmark playlist could not be saved");
    QElapsedTimer fetch;
    fetch.start();
    ModelContext &context = store.reopen();
    qsizetype fetched = 0;
    for (Playlist *playlist : context.fetch<Playlist>())
        fetched += MediaItemOrdering::sortedByOrder(playlist->items()).size();
    const double storeFetch = millisecondsSince(fetch);
    QProcess sqlite;
    QElapsedTimer tool;
    tool.start();
    sqlite.start(u"sqlite3"_s, {store.storePath(), u"SELECT * FROM MediaItem ORDER BY \"order\";"_s});
    const bool toolRan = sqlite.waitForFinished(60000) && sqlite.exitCode() == 0;
    const double toolFetch = millisecondsSince(tool);
    out << u"read %1 items back: store %2 ms, sqlite3 %3 ms%4\n"_s.arg(fetched)
               .arg(storeFetch, 0, 'f', 1)
               .arg(toolFetch, 0, 'f', 1)
               .arg(toolRan ? u", ratio %1"_s.arg(storeFetch / toolFetch, 0, 'f', 2) : u" (sqlite3 failed)"_s);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    preferPromptWakeups(); // as the program's main does
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    QElapsedTimer fixture;
    fixture.start();
    QTemporaryDir root;
    QTemporaryDir cache;
    if (!root.isValid() || !cache.isValid())
        qFatal("no temporary folder");
    QStringList identifiers;
    std::unique_ptr<FolderPhotoLibrary> library = writeLibrary(root, cache, count, identifiers);
    auto editors = std::make_unique<Editors>(*library, identifiers);
    out << u"fixture: %1 files scanned and a playlist of them stored in %2 ms (in no figure below)\n"_s.arg(count).arg(
        millisecondsSince(fixture), 0, 'f', 0);
    out.flush();

    editors->showMainWindow();
    const double cold = editors->open();
    QList<double> opens;
    for (int run = 0; run < openRuns; ++run)
        opens << editors->open();
    out << u"open an editor of %1 items to its first frame with rows: first %2 ms, then p50 %3 ms (range %4-%5)\n"_s
               .arg(count)
               .arg(cold, 0, 'f', 1)
               .arg(percentile(opens, 0.5), 0, 'f', 1)
               .arg(percentile(opens, 0.0), 0, 'f', 1)
               .arg(percentile(opens, 1.0), 0, 'f', 1);
    out.flush();

    readBack(out, identifiers);

    editors->open();
    const QList<double> flick = editors->scroll(flickStep, flickFrames);
    out << u"scroll at %1 px a frame, %2 frames: interval %3\n"_s.arg(flickStep).arg(flick.size()).arg(figures(flick));
    out.flush();
    QQuickItem *list = editors->list();
    list->setProperty("contentY", 0.0);
    const QList<double> endToEnd = editors->scroll(list->height());
    out << u"scroll end to end at a page (%1 px) a frame, %2 frames: interval %3\n"_s.arg(list->height())
               .arg(endToEnd.size())
               .arg(figures(endToEnd));
    out.flush();

    QList<double> waits;
    for (int stop = 0; stop < stops; ++stop)
        waits << editors->thumbnailsAfterStopAt(int((stop * 2 + 1) * qint64(count) / (stops * 2)));
    out << u"every thumbnail on screen after a fast scroll stops, %1 stops: %2\n"_s.arg(stops).arg(figures(waits));
    out.flush();

    QElapsedTimer move;
    move.start();
    editors->window->findChild<QQuickItem *>(u"playlistEditor"_s)
        ->property("editor")
        .value<PlaylistEditorViewModel *>()
        ->moveItems({0}, count);
    out << u"drag the first row to the end: %1 ms\n"_s.arg(millisecondsSince(move), 0, 'f', 1);
    out.flush();
    editors.reset();
    return 0;
}
