// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist editor over a playlist of 10,000 items, on the real QML module, and prints:
//   - the open: a new store with the playlist saved into it, the window manager and the editor's
//     window, to its first rendered frame, p50 of 5 runs (the fixture's making is in the figure);
//   - the same items read back from the store file: the store's fetch against the sqlite3
//     command line reading the same rows in the same order, in the same run;
//   - scrolling: the list moved by a fixed step once per frame, the frame intervals p50/p99;
//   - a drag of one row to the far end: the edit with its save and the rows' update.
// Figures only; nothing here passes or fails on time. Run under xvfb-run for real frames.
//
//     bench_editor [items]    (default 10000)

#include "playlists/EditorWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(fraction * double(values.size()))));
}

QString itemList(int count)
{
    QStringList names;
    names.reserve(count);
    for (int index = 0; index < count; ++index)
        names << u"asset-%1"_s.arg(index);
    return names.join(u' ');
}

double millisecondsSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const QString items = itemList(count);

    QList<double> opens;
    std::unique_ptr<test::EditorWindow> editor;
    for (int run = 0; run < 5; ++run) {
        editor.reset();
        QElapsedTimer timer;
        timer.start();
        editor = std::make_unique<test::EditorWindow>(items);
        bool swapped = false;
        QObject::connect(editor->window.get(), &QQuickWindow::frameSwapped, editor->window.get(),
                         [&swapped] { swapped = true; });
        editor->window->show();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        opens << millisecondsSince(timer);
    }
    out << u"store, playlist and editor of %1 items to the first frame: p50 %2 ms\n"_s.arg(count).arg(
        percentile(opens, 0.5), 0, 'f', 1);

    test::TemporaryStore store(ModelSchema::schema());
    store.context().insert(new Playlist(u"Bank"_s, test::itemsFrom(items), store.clock));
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

    editor = std::make_unique<test::EditorWindow>(items);
    editor->window->show();
    QQuickItem *list = editor->find("mediaList");
    if (!QTest::qWaitForWindowExposed(editor->window.get()))
        qFatal("the editor window was not shown");
    QList<double> intervals;
    QElapsedTimer frame;
    frame.start();
    int frames = 0;
    QObject::connect(editor->window.get(), &QQuickWindow::frameSwapped, list, [&] {
        intervals << millisecondsSince(frame);
        frame.restart();
        ++frames;
        list->setProperty("contentY", list->property("contentY").toReal() + 37.0);
        editor->window->update();
    });
    editor->window->update();
    while (frames < 240)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    intervals.removeFirst();
    out << u"scroll, %1 frames: interval p50 %2 ms, p99 %3 ms\n"_s.arg(intervals.size())
               .arg(percentile(intervals, 0.5), 0, 'f', 1)
               .arg(percentile(intervals, 0.99), 0, 'f', 1);

    QElapsedTimer move;
    move.start();
    editor->editor()->moveItems({0}, count);
    out << u"drag the first row to the end: %1 ms\n"_s.arg(millisecondsSince(move), 0, 'f', 1);
    return 0;
}
