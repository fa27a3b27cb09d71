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

// A library folder with the files, copied from `media`, and a stored playlist "Abend" that shows
// them in that order, each photo for `slideSeconds`; the playlist's id, or a null one when it
// cannot be made.
QUuid storeShow(const QTemporaryDir &home, const QDir &media, const QStringList &files, double slideSeconds)
{
    const QString library = home.filePath(u"library"_s);
    QList<MediaItem *> items;
    for (const QString &file : files) {
        if (!QDir().mkpath(library) || !QFile::copy(media.filePath(file), library + u'/' + file))
            return {};
        const MediaKind kind = file.endsWith(u".mp4"_s) ? MediaKind::video : MediaKind::photo;
        items.append(new MediaItem(QUuid::createUuid(), file, kind, items.size()));
    }
    StoreReader store(home);
    if (!store.context())
        return {};
    auto *playlist = new Playlist(u"Abend"_s, items);
    playlist->settings()->setSlideDuration(slideSeconds);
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
    void initTestCase();
    void showEndsWithItsStateSaved_data();
    void showEndsWithItsStateSaved();

private:
    // The shows' files, written once.
    QTemporaryDir m_media;
};

void LostDisplayTest::initTestCase()
{
    QVERIFY(m_media.isValid());
    QVERIFY(writeJpeg(m_media.filePath(u"photo.jpg"_s), {1600, 1200}).ok());
    if (canWriteClips())
        QVERIFY(writeClip(m_media.filePath(u"clip.mp4"_s), 4.0, {640, 360}).ok());
}

void LostDisplayTest::showEndsWithItsStateSaved_data()
{
    QTest::addColumn<QStringList>("files");
    // The program's line, on standard output or error, after which the X server goes.
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("killAfterMs");
    QTest::addColumn<double>("slideSeconds");

    const QString photoShown = u"first-frame-ms"_s;
    // Right after the first frame the show's first transition runs: the render thread draws
    // frame after frame while the X server goes.
    QTest::newRow("photo, in its first transition") << QStringList{u"photo.jpg"_s} << photoShown << 0 << 5.0;
    QTest::newRow("photo, shown") << QStringList{u"photo.jpg"_s} << photoShown << 900 << 5.0;
    QTest::newRow("video, playing") << QStringList{u"clip.mp4"_s, u"photo.jpg"_s} << u"playback ready"_s << 500 << 5.0;
    // The photo's slide has run out and the video's load begins: its layer comes on screen, and
    // the window's output for it gets the media backend's GL context, on a thread of the
    // backend's with a connection of its own to the X server.
    QTest::newRow("photo, then a video as it comes")
        << QStringList{u"photo.jpg"_s, u"clip.mp4"_s} << u"[clip.mp4] Streaming: need"_s << 200 << 2.0;
}

// The X server goes away during a show: the program saves the show's state and ends, without a
// crash, a hang or a warning.
void LostDisplayTest::showEndsWithItsStateSaved()
{
    QFETCH(QStringList, files);
    QFETCH(QString, cue);
    QFETCH(int, killAfterMs);
    QFETCH(double, slideSeconds);
    if (!canWriteClips() && files.contains(u"clip.mp4"_s))
        QSKIP("No video encoder");

    // Each round kills the display at another point of a frame.
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir home;
        prepareHome(home);
        const QUuid playlistId = storeShow(home, QDir(m_media.path()), files, slideSeconds);
        QVERIFY(!playlistId.isNull());
        PrivateXServer server({1024, 768});
        const QString display = server.display();
        QVERIFY(!display.isEmpty());

        const bool photoFirst = files.first().endsWith(u".jpg"_s);
        AppProcess app(appBinary(), home, {u"--library"_s, home.filePath(u"library"_s), u"--play"_s, u"Abend"_s},
                       {.display = display, .reportFirstFrame = photoFirst});
        QTRY_VERIFY2_WITH_TIMEOUT(QString::fromUtf8(app.output()).contains(cue) || app.errors().contains(cue),
                                  qPrintable(app.errors()), 60000);
        QTest::qWait(killAfterMs + 37 * round);
        server.kill();

        // The GUI thread saves within a second or two even on a loaded machine, but the system may
        // take seconds more to tear down a sanitizer build's memory; the wait only guards against a
        // hang. Status 0 says the GUI thread saved and ended the program: a thread that had given
        // up waiting for it would have ended it unsaved, with status 1.
        QVERIFY2(app.finished(60000), qPrintable(app.errors()));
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
