// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a main window over a store of many playlists (20 items each, thumbnails from the fake
// library on the system clock) and prints:
//   - the open time: from asking for the window to the first frame that shows the full list, for
//     the process's first window (which also starts the graphics driver, fonts and the session
//     bus) and for a second main window opened after it, as from the window menu;
//   - the scroll: the list moved by a fixed step each frame, the intervals between frames,
//     p50/p99/worst, with rows made and thumbnails requested on the way.
// The event loop turns as the application's does, never slept between turns (QTest::qWaitFor sleeps
// 10 ms between its turns, which every frame would wait for too). No independent tool draws this
// list, so there is no ratio to print. Run it under Xvfb for frame figures of a real window system:
//     xvfb-run -a -s "-screen 0 1920x1080x24" bench_sidebar [playlists]    (default 1000)
// The process starts the warm-ups the application starts before its first window, as it starts
// them: right away, running while the store is filled. The first window's figure is also given
// from the start of main, the store's filling included.

#include "app/FakeFolderChooser.h"
#include "app/frame/WindowManager.h"
#include "app/startup/MainWindowWarmUp.h"
#include "app/startup/ProcessWarmUp.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/system/PromptWakeups.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeUpdater.h"
#include "support/Percentile.h"
#include "support/TemporaryStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <utility>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using tavrino::test::percentile;

namespace {

constexpr int itemsPerPlaylist = 20;
constexpr int scrollFrames = 600;
constexpr double scrollStep = 40.0;

// Turns the event loop until `done` holds, checked after every frame of `window`; false when
// `timeoutMs` passed first.
bool runUntilFrame(QQuickWindow *window, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    preferPromptWakeups(); // as the program's main does
    QGuiApplication app(argc, argv);
    ProcessWarmUp::start();
    QQuickStyle::setStyle(u"Fusion"_s);
    MainWindowWarmUp::start();
    const int playlistCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    QTextStream out(stdout);

    test::TemporaryStore store(ModelSchema::schema());
    FakePhotoLibrary library(Scheduler::system());
    library.setAuthorizationStatus(AuthorizationStatus::authorized);
    for (int p = 0; p < playlistCount; ++p) {
        QList<MediaItem *> items;
        for (int n = 0; n < itemsPerPlaylist; ++n) {
            const QString id = u"Reise %1/IMG_%2.jpg"_s.arg(p).arg(n);
            library.addAsset(test::AssetBuilder(id));
            items << new MediaItem(QUuid::createUuid(), id, MediaKind::photo, n);
        }
        store.context().insert(new Playlist(u"Playlist %1"_s.arg(p), items, store.clock));
        store.clock.advance(std::chrono::minutes(1));
    }

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    test::FakeUpdater updater;
    test::FakeFolderChooser chooser;
    WindowManager windows(
        {engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo())});

    // The time from asking for a main window to its first frame that shows every playlist.
    const auto openWindow = [&](QQuickItem *&list) -> std::pair<QQuickWindow *, qint64> {
        QElapsedTimer opening;
        opening.start();
        QQuickWindow *window = windows.openMainWindow();
        if (!window)
            return {nullptr, -1};
        qint64 openMs = -1;
        const QMetaObject::Connection watch = QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
            if (openMs < 0 && (list = window->findChild<QQuickItem *>(u"playlistList"_s))
                && list->property("count").toInt() == playlistCount)
                openMs = opening.elapsed();
        });
        const bool shown = runUntilFrame(
            window, [&] { return openMs >= 0; }, 60000);
        QObject::disconnect(watch);
        return {shown ? window : nullptr, openMs};
    };
    QQuickItem *list = nullptr;
    const qint64 filledMs = sinceStart.elapsed();
    const std::pair<QQuickWindow *, qint64> first = openWindow(list);
    QQuickWindow *window = first.first;
    const qint64 openMs = first.second;
    if (!window) {
        out << "The main window never showed all playlists\n";
        return 1;
    }

    QList<double> intervals;
    QElapsedTimer frame;
    const QMetaObject::Connection scrolling = QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (frame.isValid())
            intervals << double(frame.nsecsElapsed()) / 1e6;
        frame.start();
        if (intervals.size() < scrollFrames)
            list->setProperty("contentY", list->property("contentY").toDouble() + scrollStep);
    });
    list->setProperty("contentY", list->property("contentY").toDouble() + scrollStep);
    if (!runUntilFrame(
            window, [&] { return intervals.size() >= scrollFrames; }, 120000))
        out << "The scroll stopped early\n";

    QObject::disconnect(scrolling);
    QQuickItem *secondList = nullptr;
    const qint64 secondOpenMs = openWindow(secondList).second;

    out << QString::asprintf("playlists %d, %d items each\n", playlistCount, itemsPerPlaylist);
    out << QString::asprintf("open to the first full frame: first window %lld ms, second window %lld ms\n", openMs,
                             secondOpenMs);
    out << QString::asprintf("first window from the start of main: %lld ms (asked for after %lld ms)\n",
                             filledMs + openMs, filledMs);
    out << QString::asprintf("scroll, %lld frames of %.0f px: frame interval p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                             qlonglong(intervals.size()), scrollStep, percentile(intervals, 0.5),
                             percentile(intervals, 0.99), percentile(intervals, 1.0));
    out << QString::asprintf("thumbnail requests during the run: %d\n",
                             library.callCount(FakePhotoLibrary::Call::requestImage));
    return 0;
}
