// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/DBusDisplaySleepInhibitor.h"
#include "platform/system/InhibitServiceRecorder.h"
#include "player/PlayerHarness.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

class PlayerSleepTest : public QObject
{
    Q_OBJECT

private slots:
    void displayStaysAwakeOnlyWhilePlaying();
};

// Against a screen saver service on a private bus: the player inhibits when it starts and on
// resume, and releases on pause, at the end of the show and when its window closes.
void PlayerSleepTest::displayStaysAwakeOnlyWhilePlaying()
{
    PrivateSessionBus bus;
    QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
    ScreenSaverRecorder service;
    QVERIFY(service.publish(bus.connect(), u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s));
    DBusDisplaySleepInhibitor inhibitor(bus.connect(), u"Tavrino"_s);

    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s)});
    h.settings().setRepeatMode(RepeatMode::off);
    SlideshowPlayerViewModel &model = h.make(nullptr, &inhibitor);
    const QString inhibit = u"Inhibit(Tavrino, %1)"_s.arg(SlideshowPlayerViewModel::displaySleepReason);

    model.start(h.playlist.get(), 0, false);
    QTRY_COMPARE(service.outstanding().size(), 1);
    QVERIFY(model.hasAssertion());
    model.pause();
    QTRY_VERIFY(service.outstanding().isEmpty());
    QVERIFY(!model.hasAssertion());
    model.resume();
    model.resume();
    QTRY_COMPARE(service.outstanding().size(), 1);

    // The title frame ends, both items show, the show ends without repeat.
    h.advanceSeconds(5.0);
    h.advance(10ms);
    h.advanceSeconds(5.0);
    h.advance(10ms);
    h.advanceSeconds(5.0);
    h.advance(10ms);
    QVERIFY(!model.engine()->isPlaying());
    QTRY_VERIFY(service.outstanding().isEmpty());
    QVERIFY(!model.hasAssertion());

    // The window closes while playing.
    model.resume();
    QTRY_COMPARE(service.outstanding().size(), 1);
    model.pause();
    model.cleanup();
    QTRY_VERIFY(service.outstanding().isEmpty());
    QCOMPARE(service.calls().count(inhibit), 3);
    QCOMPARE(service.calls().size(), 6);
}

TAVRINO_GUI_TEST_MAIN(PlayerSleepTest)
#include "tst_slideshowplayerviewmodel_sleep.moc"
