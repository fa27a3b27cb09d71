// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchedApp.h"
#include "media-writer/MediaWriter.h"
#include "model/MediaItem.h"
#include "model/PlaybackState.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::media;
using namespace tavrino::test;

namespace {

// A library folder with the files and a stored playlist "Abend" that shows them in that order;
// the playlist's id, or a null one when it cannot be made.
QUuid storeShow(const QTemporaryDir &home, const QStringList &files)
{
    const QString library = home.filePath(u"library"_s);
    QList<MediaItem *> items;
    for (const QString &file : files) {
        const QString path = library + u'/' + file;
        const bool video = file.endsWith(u".mp4"_s);
        if (!QDir().mkpath(library) || !(video ? writeClip(path, 4.0, {640, 360}) : writeJpeg(path, {1600, 1200})).ok())
            return {};
        items.append(
            new MediaItem(QUuid::createUuid(), file, video ? MediaKind::video : MediaKind::photo, items.size()));
    }
    StoreReader store(home);
    if (!store.context())
        return {};
    auto *playlist = new Playlist(u"Abend"_s, items);
    store.context()->insert(playlist);
    return store.context()->save().succeeded() ? playlist->id() : QUuid();
}

// Besides the program's own reports, the lines of a machine without sound or a screen saver.
const QStringList expectedLines = {
    u"org.tavrino.Tavrino [App] info: "_s,
    u"org.tavrino.Tavrino [AssetLoader] info: "_s,
    u"org.tavrino.Tavrino [DisplaySleepInhibitor] warning: No display sleep"_s,
    u"org.tavrino.Tavrino warning: PulseAudioService: "_s,
    u"org.tavrino.Tavrino [qt.multimedia.player] warning: Warning: \"Failed to connect"_s,
    u"ALSA lib "_s,
    u"AL lib: "_s};

} // namespace

class LostDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void showEndsWithItsStateSaved_data();
    void showEndsWithItsStateSaved();
};

void LostDisplayTest::showEndsWithItsStateSaved_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("killAfterMs");

    // Right after the first frame the show's first transition runs: the render thread draws
    // frame after frame while the X server goes.
    QTest::newRow("photo, in its first transition") << QStringList{u"photo.jpg"_s} << 0;
    QTest::newRow("photo, shown") << QStringList{u"photo.jpg"_s} << 900;
    QTest::newRow("video, playing") << QStringList{u"clip.mp4"_s, u"photo.jpg"_s} << 500;
}

// The X server goes away during a show: the program saves the show's state and ends, without a
// crash, a hang or a warning.
void LostDisplayTest::showEndsWithItsStateSaved()
{
    QFETCH(QStringList, files);
    QFETCH(int, killAfterMs);
    if (!canWriteClips() && files.contains(u"clip.mp4"_s))
        QSKIP("No video encoder");

    // Each round kills the display at another point of a frame.
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir home;
        prepareHome(home);
        const QUuid playlistId = storeShow(home, files);
        QVERIFY(!playlistId.isNull());
        PrivateXServer server({1024, 768});
        const QString display = server.display();
        QVERIFY(!display.isEmpty());

        const bool photoFirst = files.first().endsWith(u".jpg"_s);
        AppProcess app(appBinary(), home, {u"--library"_s, home.filePath(u"library"_s), u"--play"_s, u"Abend"_s},
                       {.display = display, .reportFirstFrame = photoFirst});
        // The show is on screen: its first photo, or its first video ready to play.
        QByteArray output;
        QTRY_VERIFY2_WITH_TIMEOUT(photoFirst
                                      ? (output += app.process().readAllStandardOutput()).contains("first-frame-ms")
                                      : app.errors().contains(u"playback ready"_s),
                                  qPrintable(app.errors()), 30000);
        QTest::qWait(killAfterMs + 37 * round);
        server.kill();

        QVERIFY2(app.finished(), qPrintable(app.errors()));
        const QString errors = app.errors();
        QVERIFY2(app.process().exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QCOMPARE(app.process().exitCode(), 0);
        QCOMPARE(errors.count(u"[App] info: The connection to the display broke; saving and ending"_s), 1);
        const QStringList unexpected = unexpectedLines(errors, expectedLines);
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
        QVERIFY(!QFile::exists(lockFile(home)));

        StoreReader store(home);
        QVERIFY(store.context());
        const QList<PlaybackState *> states = store.context()->fetch<PlaybackState>();
        QCOMPARE(states.size(), 1);
        QCOMPARE(states.first()->playlistId(), std::optional(playlistId));
        // Paused first, as every stop stores it.
        QVERIFY(!states.first()->isPlaying());
    }
}

TAVRINO_TEST_MAIN(LostDisplayTest)
#include "tst_lostdisplay.moc"
