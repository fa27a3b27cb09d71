// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerHarness.h"
#include "PlayerQmlWindow.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/playerwindow/PlayerControlsModel.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Clicks through the player's control bar in a real QML window and checks both the view model
// behind it and what the bar shows. A ControlsFixture takes the items, open builds the view model
// and the window around it, a test then starts playback, and click sends mouse events to a button
// found by name. Playback and the countdown run on the harness's scheduler and are advanced by
// hand, while the window follows through the event loop, hence the QTRY checks on items. The
// plugin import links the statically built QML module in, which the import of Tavrino in the scene
// needs.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Both properties are required, so the window can only be created with values for them; open
// passes them under these names.
const QByteArray controlsQml = R"(
import QtQuick
import Tavrino

Window {
    id: root
    required property SlideshowPlayerViewModel viewModel
    required property color backdrop
    width: 1280
    height: 720
    color: root.backdrop
    PlayerControls {
        objectName: "controls"
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
)";

// Serve both as the place of a photo and as the key for the geocoder's answer, so the two have to
// match.
const GeoCoordinate munich{48.14, 11.58};
const GeoCoordinate berlin{52.52, 13.40};

// A player over fakes with its controls in a window of their own. The view model has no input
// monitors, so only the controls' own actions show them and arm their countdown.
struct ControlsFixture
{
    // Declared before the window so that it is destroyed after it: the scene's bindings use the
    // view model the harness made.
    PlayerHarness h;
    // Null until open has run.
    SlideshowPlayerViewModel *model = nullptr;
    std::unique_ptr<PlayerQmlWindow> view;

    // Repeat is switched off so that a click on the repeat button makes a visible change. The
    // playlist has to exist first, as these are its settings.
    explicit ControlsFixture(const QList<ItemSpec> &items)
    {
        h.makePlaylist(items);
        h.settings().setRepeatMode(RepeatMode::off);
    }

    // Settings and geocoder answers are made before this call in the tests. The result tells
    // whether the window was shown, so callers check it before they look for items.
    bool open(const QColor &backdrop = Qt::black)
    {
        model = &h.make();
        view = std::make_unique<PlayerQmlWindow>(
            controlsQml, QVariantMap{{u"viewModel"_s, QVariant::fromValue(model)}, {u"backdrop"_s, backdrop}});
        return view->show();
    }

    QQuickItem *item(const char *name) const { return view->find(name); }

    void click(const char *name)
    {
        QQuickItem *button = item(name);
        QVERIFY2(button, name);
        // Visibility and layout arrive through the event loop. Without a width the centre worked
        // out below would not lie on the button.
        QTRY_VERIFY2(button->isVisible() && button->width() > 0, name);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(view->window.get(), Qt::LeftButton, {}, centre.toPoint());
        // Runs what the click has made due on the fake scheduler without letting time pass, so a
        // countdown still has its full length afterwards.
        h.scheduler.runDue();
    }

    // This and tint expect the named item to exist; open has to come first.
    QString symbol(const char *name) const { return item(name)->property("symbol").toString(); }
    QColor tint(const char *name) const { return item(name)->property("tint").value<QColor>(); }
    // True only if both the controls and the cursor show. Its opposite does not say which of them
    // is hidden, so a test that needs both hidden checks them one by one.
    bool controlsShown() const { return model->showControls() && !model->cursorState().isHidden; }
};

// The tint of a button whose function is on; otherwise it is white. For the mute button that means
// blue while the sound is on.
const QColor blue(u"#0a84ff"_s);

// The name an item's Accessible attached object gives it.
QString accessibleName(const QObject *item)
{
    // Qt's accessible class is not public, so it is recognised by its class name among the item's
    // children. An item without one gives an empty name.
    for (const QObject *child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("name").toString();
    }
    return {};
}

QList<ItemSpec> threePhotos()
{
    return {photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)};
}

} // namespace

// The tests share no state: each row builds its own harness, and most of them a window too.
class PlayerControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void buttonActsAndRestartsCountdown_data();
    void buttonActsAndRestartsCountdown();
    void playPause_data();
    void playPause();
    void symbolsFollowState();
    void shuffleDrawsOnlyWhenSwitchedOn();
    void closePausesThenPostsClose();
    void positionLabel_data();
    void positionLabel();
    void placeLabelElidesAndButtonsStayCentred();
    void placeLabelAbsentDuringRouteSlide();
    void screenshots_data();
    void screenshots();
};

// Every bar button does its action, shows the controls and the cursor, and the controls hide
// three seconds after the click, not three seconds after the countdown armed before it.
void PlayerControlsTest::buttonActsAndRestartsCountdown_data()
{
    // The columns after the button are the state expected after one click, starting from the
    // middle photo, order 1, with everything switched off. Only the button's own column differs
    // from that state.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<bool>("muted");

    QTest::newRow("shuffle") << "shuffleButton"_ba << 1 << true << false << false;
    QTest::newRow("previous") << "previousButton"_ba << 0 << false << false << false;
    QTest::newRow("next") << "nextButton"_ba << 2 << false << false << false;
    QTest::newRow("repeat") << "repeatButton"_ba << 1 << false << true << false;
    QTest::newRow("mute") << "muteButton"_ba << 1 << false << false << true;
}

void PlayerControlsTest::buttonActsAndRestartsCountdown()
{
    QFETCH(QByteArray, button);
    QFETCH(int, order);
    QFETCH(bool, shuffle);
    QFETCH(bool, repeatAll);
    QFETCH(bool, muted);

    ControlsFixture f(threePhotos());
    QVERIFY(f.open());
    f.h.play(1);
    QVERIFY(f.model->engine()->isPlaying());
    // Leaves 1 s of a countdown that began with playback. If the click did not restart it, the
    // controls would be gone well before the 2.9 s checked below.
    f.h.advanceSeconds(2.0);
    QVERIFY(f.controlsShown());

    f.click(button.constData());
    QCOMPARE(f.h.currentOrder(), order);
    QCOMPARE(f.model->engine()->isShuffleEnabled(), shuffle);
    QCOMPARE(f.model->engine()->repeatMode() == RepeatMode::all, repeatAll);
    QCOMPARE(f.model->isMuted(), muted);
    // Muting is written to the playlist's settings as well, unlike shuffle and repeat, which
    // change in the engine alone.
    QCOMPARE(f.h.settings().isMuted(), muted);
    // The playlist's own shuffle and repeat settings stay as they were.
    QVERIFY(!f.h.settings().isShuffleEnabled());
    QCOMPARE(f.h.settings().repeatMode(), RepeatMode::off);
    QVERIFY(f.model->engine()->isPlaying());

    // 2.9 s and 0.1 s place the end of the countdown at 3 s after the click.
    f.h.advance(2900ms);
    QVERIFY(f.controlsShown());
    QVERIFY(f.item("controls")->isVisible());
    f.h.advance(100ms);
    QVERIFY(!f.model->showControls());
    QVERIFY(f.model->cursorState().isHidden);
    // The model's flags change with the scheduler, but the item may follow later in real time, so
    // this one waits.
    QTRY_VERIFY(!f.item("controls")->isVisible());
}

void PlayerControlsTest::playPause_data()
{
    QTest::addColumn<bool>("playingBefore");
    QTest::newRow("pauses while playing") << true;
    QTest::newRow("resumes while paused") << false;
}

void PlayerControlsTest::playPause()
{
    QFETCH(bool, playingBefore);

    ControlsFixture f(threePhotos());
    QVERIFY(f.open());
    f.h.play();
    if (!playingBefore)
        f.model->pause();
    // Symbol and text name what a click would do and not the current state: while playing, the
    // button offers the pause.
    QCOMPARE(f.symbol("playPauseButton"), playingBefore ? u"pause.circle.fill"_s : u"play.circle.fill"_s);
    QCOMPARE(f.item("playPauseButton")->property("text").toString(), playingBefore ? u"Pause"_s : u"Abspielen"_s);

    f.click("playPauseButton");
    const bool playing = !playingBefore;
    QCOMPARE(f.model->engine()->isPlaying(), playing);
    QCOMPARE(f.symbol("playPauseButton"), playing ? u"pause.circle.fill"_s : u"play.circle.fill"_s);
    QCOMPARE(f.item("playPauseButton")->property("text").toString(), playing ? u"Pause"_s : u"Abspielen"_s);
    QVERIFY(f.controlsShown());
    // The countdown exists only while playing. A click that pauses has to stop it, or the controls
    // would vanish from a paused show.
    QCOMPARE(f.model->hasControlsTimer(), playing);

    f.h.advance(2900ms);
    QVERIFY(f.controlsShown());
    f.h.advance(100ms);
    // Paused, nothing hides; playing, the fresh countdown hides controls and cursor.
    QCOMPARE(f.controlsShown(), !playing);
    QCOMPARE(f.model->cursorState().isHidden, playing);
}

// Each of the three buttons goes on and off again with two clicks. Repeat therefore knows two
// states here: off, all, and back to off.
void PlayerControlsTest::symbolsFollowState()
{
    ControlsFixture f(threePhotos());
    QVERIFY(f.open());
    f.h.play();
    QCOMPARE(f.symbol("shuffleButton"), u"shuffle"_s);
    QCOMPARE(f.tint("shuffleButton"), QColor(Qt::white));
    QCOMPARE(f.symbol("repeatButton"), u"repeat"_s);
    QCOMPARE(f.tint("repeatButton"), QColor(Qt::white));
    QCOMPARE(f.symbol("muteButton"), u"speaker.wave.2.fill"_s);
    QCOMPARE(f.tint("muteButton"), blue);
    QCOMPARE(f.item("muteButton")->property("text").toString(), u"Ton ausschalten"_s);

    f.click("shuffleButton");
    f.click("repeatButton");
    f.click("muteButton");
    QCOMPARE(f.symbol("shuffleButton"), u"shuffle.circle.fill"_s);
    QCOMPARE(f.tint("shuffleButton"), blue);
    QCOMPARE(f.symbol("repeatButton"), u"repeat.circle.fill"_s);
    QCOMPARE(f.tint("repeatButton"), blue);
    QCOMPARE(f.symbol("muteButton"), u"speaker.slash.fill"_s);
    QCOMPARE(f.tint("muteButton"), QColor(Qt::white));
    QCOMPARE(f.item("muteButton")->property("text").toString(), u"Ton einschalten"_s);

    f.click("shuffleButton");
    f.click("repeatButton");
    f.click("muteButton");
    QCOMPARE(f.symbol("shuffleButton"), u"shuffle"_s);
    QCOMPARE(f.symbol("repeatButton"), u"repeat"_s);
    QCOMPARE(f.model->engine()->repeatMode(), RepeatMode::off);
    QCOMPARE(f.symbol("muteButton"), u"speaker.wave.2.fill"_s);
}

// Switching shuffle on draws a new order that keeps the current item; switching it off draws
// nothing.
void PlayerControlsTest::shuffleDrawsOnlyWhenSwitchedOn()
{
    // Needs no window: the controls model is driven directly, on a view model from the harness.
    PlayerHarness h;
    h.makePlaylist({photo(u"a"_s), photo(u"b"_s), photo(u"c"_s), photo(u"d"_s)});
    SlideshowPlayerViewModel &model = h.make();
    h.play(2);
    PlayerControlsModel controls;
    controls.setViewModel(&model);
    const SlideshowPlaybackEngine &engine = *model.engine();

    // Another random value is set before the second toggle, so that a new draw on switching off
    // could show as a changed order.
    h.randomValue = 1;
    controls.toggleShuffle();
    QVERIFY(engine.isShuffleEnabled());
    const QList<int> drawn = engine.shuffledIndices();
    QCOMPARE(drawn.size(), 4);
    // The drawn order begins to count at the item on screen: its position in the new order has to
    // point to item 2, so playback does not jump.
    QCOMPARE(drawn[engine.shufflePosition()], 2);
    QCOMPARE(h.currentOrder(), 2);

    h.randomValue = 3;
    controls.toggleShuffle();
    QVERIFY(!engine.isShuffleEnabled());
    QCOMPARE(engine.shuffledIndices(), drawn);
}

void PlayerControlsTest::closePausesThenPostsClose()
{
    ControlsFixture f(threePhotos());
    QVERIFY(f.open());
    f.h.play();
    QVERIFY(f.model->engine()->isPlaying());

    // Records the playing state at the moment the request is made. Looking at the engine after the
    // click could not tell whether it paused before or after posting.
    QList<bool> playingWhenPosted;
    QSignalSpy posts(&PlaybackNotifications::instance(), &PlaybackNotifications::posted);
    // The view model is the context object, so the connection to the application-wide instance
    // ends with it.
    connect(&PlaybackNotifications::instance(), &PlaybackNotifications::closeRequested, f.model,
            [&] { playingWhenPosted << f.model->engine()->isPlaying(); });
    f.click("closeButton");
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().first().toString(), PlaybackNotifications::slideshowClose);
    QCOMPARE(playingWhenPosted, QList<bool>{false});
    // Paused, the countdown armed before hides nothing.
    f.h.advanceSeconds(3.0);
    QVERIFY(f.controlsShown());
    QCOMPARE(f.item("closeButton")->property("tip").toString(), u"Diashow schließen (ESC)"_s);
}

// startAt counts from 0 and the label from 1, so index 11 of 12 items reads "12/12". The texts of
// the title frame row are empty because the label is hidden there and they are not compared.
void PlayerControlsTest::positionLabel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("titleFrame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accessible");

    QTest::newRow("single item") << 1 << 0 << false << u"1/1"_s << u"Medium 1 von 1"_s;
    QTest::newRow("last of twelve") << 12 << 11 << false << u"12/12"_s << u"Medium 12 von 12"_s;
    QTest::newRow("title frame") << 3 << 0 << true << QString() << QString();
}

void PlayerControlsTest::positionLabel()
{
    QFETCH(int, count);
    QFETCH(int, startAt);
    QFETCH(bool, titleFrame);
    QFETCH(QString, text);
    QFETCH(QString, accessible);

    QList<ItemSpec> items;
    for (int index = 0; index < count; ++index)
        items << photo(u"p%1"_s.arg(index));
    ControlsFixture f(items);
    QVERIFY(f.open());
    // The last argument is true for the rows that are to begin with the first item and not with
    // the title frame.
    f.model->start(f.h.playlist.get(), startAt, !titleFrame);
    f.h.settle();
    // The title frame hides the controls; the label is absent under it all the same.
    f.model->setShowControls(true);

    QQuickItem *label = f.item("positionLabel");
    QCOMPARE(label->isVisible(), !titleFrame);
    if (!titleFrame) {
        QCOMPARE(label->property("text").toString(), text);
        QCOMPARE(accessibleName(label), accessible);
    }
}

// A place too long for its label must be cut on screen, but remain complete in the text property
// and in the accessible name.
void PlayerControlsTest::placeLabelElidesAndButtonsStayCentred()
{
    const QString longPlace = u"Sankt Johann im Walde an der Großen Ache, Salzburg und Umgebung, Österreich"_s;
    ControlsFixture f({at(photo(u"a"_s), munich.latitude, munich.longitude)});
    f.h.settings().setTravelInfoEnabled(true);
    f.h.geocoder.setAnswer(munich, ReverseGeocoding::Result::found(longPlace));
    QVERIFY(f.open());
    f.h.play();
    // The place arrives some time after the photo is shown, so the test runs the player until the
    // text is there, for 2 s at most.
    QVERIFY(f.h.runUntil([&] { return f.model->overlays()->locationOverlayText().has_value(); }, 2s));

    QQuickItem *place = f.item("placeLabel");
    auto *text = f.view->find<QQuickItem>("placeText");
    QVERIFY(place->isVisible());
    QCOMPARE(text->property("text").toString(), longPlace);
    QVERIFY(text->property("truncated").toBool());
    QVERIFY(place->width() <= 220);
    QCOMPARE(accessibleName(place), u"Aufnahmeort: "_s + longPlace);

    // The buttons are centred in the bar whatever the labels at its ends.
    QQuickItem *bar = f.item("controlBar");
    QQuickItem *shuffle = f.item("shuffleButton");
    QQuickItem *mute = f.item("muteButton");
    // Takes the left edge of the first button and the right edge of the last one in the bar's
    // coordinates. Their middle has to lie within a pixel of the bar's middle: edges at 300 and
    // 700 would fit a bar 1000 wide.
    const qreal left = shuffle->mapToItem(bar, QPointF()).x();
    const qreal right = mute->mapToItem(bar, QPointF(mute->width(), 0)).x();
    QVERIFY(qAbs((left + right) / 2 - bar->width() / 2) < 1);
}

// The place label stays away during a map-route slide even while a place text is set.
void PlayerControlsTest::placeLabelAbsentDuringRouteSlide()
{
    // Two photos at different places, so that going on from the first to the second brings a route
    // slide.
    ControlsFixture f(
        {at(photo(u"a"_s), munich.latitude, munich.longitude), at(photo(u"b"_s), berlin.latitude, berlin.longitude)});
    f.h.settings().setTravelInfoEnabled(true);
    f.h.geocoder.setAnswer(munich, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    QVERIFY(f.open());
    f.h.play();
    QVERIFY(f.h.runUntil([&] { return f.model->overlays()->locationOverlayText().has_value(); }, 2s));
    QVERIFY(f.item("placeLabel")->isVisible());

    f.click("nextButton");
    QVERIFY(f.model->route()->hasMapRoute());
    // The text is still set, so the label is hidden because of the route and not for lack of a
    // place.
    QVERIFY(f.model->overlays()->locationOverlayText().has_value());
    QVERIFY(!f.item("placeLabel")->isVisible());
}

// The row names also serve as the names of the screenshots, so renaming a row renames its picture.
void PlayerControlsTest::screenshots_data()
{
    QTest::addColumn<QColor>("backdrop");
    QTest::newRow("player-controls-over-white") << QColor(Qt::white);
    QTest::newRow("player-controls-over-black") << QColor(Qt::black);
}

// The controls over a white and a black picture, with place and position, for the README.
void PlayerControlsTest::screenshots()
{
    QFETCH(QColor, backdrop);

    ControlsFixture f({at(photo(u"a"_s), munich.latitude, munich.longitude), photo(u"b"_s), photo(u"c"_s)});
    f.h.settings().setTravelInfoEnabled(true);
    f.h.geocoder.setAnswer(munich, ReverseGeocoding::Result::found(u"München, Bayern"_s));
    QVERIFY(f.open(backdrop));
    f.h.play();
    QVERIFY(f.h.runUntil([&] { return f.model->overlays()->locationOverlayText().has_value(); }, 2s));
    // Shows the bar with one button switched on, and the click keeps the controls visible for the
    // picture.
    f.click("shuffleButton");
    QVERIFY(f.item("placeLabel")->isVisible());
    QVERIFY(f.item("positionLabel")->isVisible());
    f.view->screenshot(QString::fromLatin1(QTest::currentDataTag()));
}

// Uses the GUI variant of the main function, since these tests open windows. The moc output
// follows it because the test class is defined in this .cpp.
TAVRINO_GUI_TEST_MAIN(PlayerControlsTest)

#include "tst_playercontrols.moc"
