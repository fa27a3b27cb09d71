// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuickTestItems.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "support/TemporaryStore.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>

// Works the settings view in a real window by mouse and keys and checks which model fields change.
// For a test, FormWindow creates a temporary store with one playlist, saves it, and loads a small
// QML window bound to that playlist's settings. The test calls show first, then sends input to
// controls found by object name and reads back texts, visibility and fields. Because the store is
// saved before the view exists, later pending changes come from the test's input or the view
// itself. The plugin import makes the statically linked QML module available to the QML text
// below.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// The required settings property has to be passed when the window is created, or creation fails.
// The height follows the form, so the window has room for the controls that the tests click. The
// window stays hidden until show is called.
const QByteArray formQml = R"(
import QtQuick
import QtQuick.Controls
import Tavrino

ApplicationWindow {
    id: root
    required property PlaylistSettings settings
    width: 440
    height: form.implicitHeight
    PlaylistSettingsView {
        id: form
        objectName: "settingsView"
        anchors.fill: parent
        settings: root.settings
    }
}
)";

// These are property names looked up at run time. A field left out is not watched for unwanted
// changes, and a test row naming it would fail because the expected map gains a key that the
// snapshot lacks.
const QStringList fieldNames{u"slideDuration"_s,     u"maxVideoDuration"_s,   u"transitionRawValue"_s,
                             u"isShuffleEnabled"_s,  u"repeatModeRawValue"_s, u"kenBurnsEnabled"_s,
                             u"isMuted"_s,           u"travelInfoEnabled"_s,  u"travelInfoThresholdKm"_s,
                             u"skipLivePhotoStill"_s};

// Takes a snapshot by property name, so that one map comparison covers all the listed fields.
QVariantMap fieldsOf(const PlaylistSettings &settings)
{
    QVariantMap fields;
    for (const QString &name : fieldNames)
        fields.insert(name, settings.property(name.toLatin1().constData()));
    return fields;
}

// sliderStartThenRight goes to the slider's minimum and then two steps up, which gives a result
// independent of the start value and the slider's width in pixels.
enum class Input { click, sliderStart, sliderEnd, sliderStartThenRight, pickNext, pickPrevious };

// The form over the settings of a playlist in a store, in a window of the editor's sheet size.
struct FormWindow
{
    // prepare runs before the save and before the view is created, so its values count as stored
    // and are not pending changes.
    explicit FormWindow(const std::function<void(PlaylistSettings &)> &prepare = {})
    {
        // Has to be set before setData, which resolves the imports of the QML text.
        engine.addImportPath(u"qrc:/qt/qml"_s);
        playlist = new Playlist(u"Sommer"_s);
        store.context().insert(playlist);
        if (prepare)
            prepare(*playlist->settings());
        if (!store.context().save().succeeded())
            qWarning("The test store could not be saved.");
        QQmlComponent component(&engine);
        component.setData(formQml, QUrl());
        // The caller owns the created object, hence the unique_ptr. If creation fails, or the root
        // is not a window, the pointer stays empty and show returns false.
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"settings"_s, QVariant::fromValue(playlist->settings())}})));
        if (!window)
            qWarning().noquote() << component.errorString();
    }

    PlaylistSettings &settings() const { return *playlist->settings(); }

    bool show()
    {
        if (!window)
            return false;
        window->show();
        // Waits until the window is exposed, since input sent earlier might not reach the
        // controls.
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Uses window without checking it, so it may only be called after show has returned true.
    QQuickItem *find(const QString &name) const { return findItem(window->contentItem(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // isVisible also takes the parents into account, so an item inside a hidden group counts as
    // not shown. An item that is not found counts as not shown too.
    bool isShown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }

    void clickAt(QQuickItem *item, QPointF local) const
    {
        // The mouse event needs window coordinates, which for items in this window are the scene
        // coordinates.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
    }

    // Returns void because the QtTest macros used inside leave the function with a plain return
    // when they fail. The control must already be visible, so wait for a group to open before
    // using what is in it.
    void send(const QString &control, Input input)
    {
        QQuickItem *item = find(control);
        QVERIFY2(item && item->isVisible(), qPrintable(control));
        const double middle = item->height() / 2;
        switch (input) {
        case Input::click:
            clickAt(item, {item->width() / 2, middle});
            break;
        case Input::sliderStart:
            // One pixel inside the edge still hits the item, and is near enough to the end to land
            // on the first step.
            clickAt(item, {1, middle});
            break;
        case Input::sliderEnd:
            clickAt(item, {item->width() - 1, middle});
            break;
        case Input::sliderStartThenRight:
            clickAt(item, {1, middle});
            // Key events go to the item with focus, so the click has to have moved the focus
            // before the arrow keys are sent.
            QTRY_VERIFY(item->hasActiveFocus());
            QTest::keyClick(window.get(), Qt::Key_Right);
            QTest::keyClick(window.get(), Qt::Key_Right);
            break;
        case Input::pickNext:
        case Input::pickPrevious: {
            clickAt(item, {item->width() / 2, middle});
            QObject *popup = item->property("popup").value<QObject *>();
            // The popup has to be fully open before it can take the keys that follow.
            QTRY_VERIFY(popup && popup->property("opened").toBool());
            // Moves one entry from the current choice, so the result depends on the value stored
            // before: from crossfade, down leads to slideLeft.
            QTest::keyClick(window.get(), input == Input::pickNext ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(window.get(), Qt::Key_Return);
            // Waits for the popup to go, so that it cannot catch the next input.
            QTRY_VERIFY(!popup->property("visible").toBool());
            break;
        }
        }
    }

    // Members are destroyed in reverse order: the window goes first, then the engine that runs its
    // QML, and the store with the data they show goes last. Keep this order.
    TemporaryStore store{ModelSchema::schema()};
    QQmlEngine engine;
    // A plain pointer to the object inserted into the store's context; this struct does not delete
    // it.
    Playlist *playlist = nullptr;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

// Lets test data columns carry Input values. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Input)

class PlaylistSettingsViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Each control, worked by mouse or keys, writes exactly its own field at once and saves
    // nothing.
    void eachControlChangesOnlyItsField_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");

        // Rows start from a playlist with default settings, so an expected value must differ from
        // the default to prove a write.
        QTest::newRow("slide duration to its end")
            << u"slideDurationSlider"_s << Input::sliderEnd << u"slideDuration"_s << QVariant(30.0);
        // The start is 1.0 and two steps of 0.5 lead to 2.0.
        QTest::newRow("slide duration by keys")
            << u"slideDurationSlider"_s << Input::sliderStartThenRight << u"slideDuration"_s << QVariant(2.0);
        QTest::newRow("Ken Burns") << u"kenBurnsSwitch"_s << Input::click << u"kenBurnsEnabled"_s << QVariant(false);
        QTest::newRow("Live Photo still")
            << u"skipLivePhotoStillSwitch"_s << Input::click << u"skipLivePhotoStill"_s << QVariant(true);
        // The limit is on by default, so one click removes it, and the property then reads as an
        // invalid QVariant.
        QTest::newRow("no video limit") << u"maxVideoDurationSwitch"_s << Input::click << u"maxVideoDuration"_s
                                        << QVariant();
        QTest::newRow("video limit to its start")
            << u"maxVideoDurationSlider"_s << Input::sliderStart << u"maxVideoDuration"_s << QVariant(1.0);
        // This slider moves in whole seconds: 1 plus two steps gives 3.
        QTest::newRow("video limit by keys")
            << u"maxVideoDurationSlider"_s << Input::sliderStartThenRight << u"maxVideoDuration"_s << QVariant(3.0);
        // The switch shows sound and the field stores muting, so switching off writes true.
        QTest::newRow("sound off") << u"soundSwitch"_s << Input::click << u"isMuted"_s << QVariant(true);
        QTest::newRow("transition") << u"transitionPicker"_s << Input::pickNext << u"transitionRawValue"_s
                                    << QVariant(u"slideLeft"_s);
        QTest::newRow("travel information")
            << u"travelInfoSwitch"_s << Input::click << u"travelInfoEnabled"_s << QVariant(true);
        QTest::newRow("shuffle") << u"shuffleSwitch"_s << Input::click << u"isShuffleEnabled"_s << QVariant(true);
        // The default is "all" at index 1, so one entry up is index 0, "none".
        QTest::newRow("repeat off") << u"repeatPicker"_s << Input::pickPrevious << u"repeatModeRawValue"_s
                                    << QVariant(u"none"_s);
    }

    void eachControlChangesOnlyItsField()
    {
        QFETCH(QString, control);
        QFETCH(Input, input);
        QFETCH(QString, field);
        QFETCH(QVariant, value);

        FormWindow form;
        QVERIFY(form.show());
        // Attached after FormWindow has made its own save, so a count above zero would mean that
        // the input triggered one.
        QSignalSpy saves(&form.store.context(), &ModelContext::saved);
        const QVariantMap before = fieldsOf(form.settings());

        form.send(control, input);

        QVariantMap expected = before;
        // Replaces just the one field, so the comparison below also proves that the other fields
        // kept their values.
        expected.insert(field, value);
        QCOMPARE(fieldsOf(form.settings()), expected);
        QVERIFY(form.store.context().hasChanges());
        QCOMPARE(saves.count(), 0);
    }

    void distanceControlsFollowTravelInformation()
    {
        FormWindow form;
        QVERIFY(form.show());
        QVERIFY(!form.isShown(u"travelInfoGroup"_s));
        form.send(u"travelInfoSwitch"_s, Input::click);
        // Visibility may follow the click with a delay, so it is polled instead of checked once.
        QTRY_VERIFY(form.isShown(u"travelInfoGroup"_s));
        QCOMPARE(form.text(u"travelInfoThresholdText"_s), u"5.0 km"_s);
        QCOMPARE(form.text(u"travelInfoExplanation"_s),
                 u"Eine Karte wird eingeblendet, wenn zwei aufeinanderfolgende Fotos weiter als 5.0 km voneinander "
                 u"entfernt sind."_s);

        // From the minimum of 0.5, two steps of 0.5 give 1.5.
        form.send(u"travelInfoThresholdSlider"_s, Input::sliderStartThenRight);
        QCOMPARE(form.settings().travelInfoThresholdKm(), 1.5);
        QCOMPARE(form.text(u"travelInfoThresholdText"_s), u"1.5 km"_s);
        QVERIFY(form.text(u"travelInfoExplanation"_s).contains(u"weiter als 1.5 km"_s));

        form.send(u"travelInfoSwitch"_s, Input::click);
        QTRY_VERIFY(!form.isShown(u"travelInfoGroup"_s));
        // Hiding the group must not reset the distance that was chosen in it.
        QCOMPARE(form.settings().travelInfoThresholdKm(), 1.5);
    }

    // Off stores no limit and hides the slider; on again restores the last slider value.
    void maxVideoDurationRemembersItsValue()
    {
        FormWindow form([](PlaylistSettings &settings) { settings.setMaxVideoDuration(45.0); });
        QVERIFY(form.show());
        QVERIFY(form.isShown(u"maxVideoDurationGroup"_s));
        QCOMPARE(form.text(u"maxVideoDurationText"_s), u"45 s"_s);

        form.send(u"maxVideoDurationSwitch"_s, Input::click);
        QCOMPARE(form.settings().maxVideoDuration(), std::nullopt);
        QTRY_VERIFY(!form.isShown(u"maxVideoDurationGroup"_s));
        form.send(u"maxVideoDurationSwitch"_s, Input::click);
        QCOMPARE(form.settings().maxVideoDuration(), std::optional(45.0));

        // send insists on a visible control, so the group has to be back before its slider is
        // used.
        QTRY_VERIFY(form.isShown(u"maxVideoDurationGroup"_s));
        form.send(u"maxVideoDurationSlider"_s, Input::sliderEnd);
        QCOMPARE(form.settings().maxVideoDuration(), std::optional(120.0));
        QCOMPARE(form.text(u"maxVideoDurationText"_s), u"120 s"_s);
        // Off and on again: the remembered value is now the 120 from the slider, no longer the 45
        // the form was opened with.
        form.send(u"maxVideoDurationSwitch"_s, Input::click);
        form.send(u"maxVideoDurationSwitch"_s, Input::click);
        QCOMPARE(form.settings().maxVideoDuration(), std::optional(120.0));
    }

    void noLimitOpensSwitchedOff()
    {
        FormWindow form([](PlaylistSettings &settings) { settings.setMaxVideoDuration(std::nullopt); });
        QVERIFY(form.show());
        QCOMPARE(form.find(u"maxVideoDurationSwitch"_s)->property("checked").toBool(), false);
        QVERIFY(!form.isShown(u"maxVideoDurationGroup"_s));
        form.send(u"maxVideoDurationSwitch"_s, Input::click);
        // No earlier value exists to restore, so switching on stores the default of 10 seconds.
        QCOMPARE(form.settings().maxVideoDuration(), std::optional(10.0));
        QTRY_VERIFY(form.isShown(u"maxVideoDurationGroup"_s));
    }

    // The sound switch shows the inverse of the stored flag, also when the player changes it.
    void soundSwitchFollowsMutedFromElsewhere()
    {
        FormWindow form([](PlaylistSettings &settings) { settings.setMuted(true); });
        QVERIFY(form.show());
        QQuickItem *sound = form.find(u"soundSwitch"_s);
        QCOMPARE(sound->property("checked").toBool(), false);
        form.send(u"soundSwitch"_s, Input::click);
        QCOMPARE(form.settings().isMuted(), false);
        // These writes come after a click, so they also show that toggling the switch by hand does
        // not cut it off from the model.
        form.settings().setMuted(true);
        QCOMPARE(sound->property("checked").toBool(), false);
        form.settings().setMuted(false);
        QCOMPARE(sound->property("checked").toBool(), true);
    }

    // Values a slider cannot hold and texts that name no option are shown within the controls'
    // choices and stay stored as they were.
    void hostileValuesAreShownWithoutBeingRewritten()
    {
        // Each value takes a different path: 1e9 is clamped to 30.0, -4 gives the default 5.0,
        // "dissolve" shows as Crossfade, and "ALL" shows as Aus because case matters.
        FormWindow form([](PlaylistSettings &settings) {
            settings.setSlideDuration(1e9);
            settings.setTravelInfoEnabled(true);
            settings.setTravelInfoThresholdKm(-4);
            settings.setTransitionRawValue(u"dissolve"_s);
            settings.setRepeatModeRawValue(u"ALL"_s);
        });
        QVERIFY(form.show());
        QCOMPARE(form.text(u"slideDurationText"_s), u"30.0 s"_s);
        // The slider itself must hold 30.0 while the model keeps 1e9, so its clamped value must
        // not flow back through the binding.
        QCOMPARE(form.find(u"slideDurationSlider"_s)->property("value").toDouble(), 30.0);
        QCOMPARE(form.text(u"travelInfoThresholdText"_s), u"5.0 km"_s);
        QCOMPARE(form.find(u"transitionPicker"_s)->property("displayText").toString(), u"Crossfade"_s);
        QCOMPARE(form.find(u"repeatPicker"_s)->property("displayText").toString(), u"Aus"_s);
        QCOMPARE(form.settings().slideDuration(), 1e9);
        QCOMPARE(form.settings().travelInfoThresholdKm(), -4.0);
        QCOMPARE(form.settings().transitionRawValue(), u"dissolve"_s);
        QCOMPARE(form.settings().repeatModeRawValue(), u"ALL"_s);
        // The values were saved before the view was created, so a write made while opening would
        // show up as a pending change.
        QVERIFY(!form.store.context().hasChanges());
    }

    void accessibilityLabels()
    {
        FormWindow form([](PlaylistSettings &settings) { settings.setTravelInfoEnabled(true); });
        QVERIFY(form.show());
        const QList<std::pair<QString, QString>> labels{
            {u"slideDurationSlider"_s, u"Foto-Anzeigedauer: 5.0 Sekunden"_s},
            {u"kenBurnsSwitch"_s, u"Ken-Burns-Effekt für Fotos"_s},
            {u"skipLivePhotoStillSwitch"_s, u"Nach dem Live-Photo-Video direkt zum nächsten Medium wechseln"_s},
            {u"maxVideoDurationSwitch"_s, u"Maximale Videodauer begrenzen"_s},
            {u"maxVideoDurationSlider"_s, u"Maximale Videodauer: 10 Sekunden"_s},
            {u"soundSwitch"_s, u"Video-Ton abspielen"_s},
            {u"transitionPicker"_s, u"Übergangseffekt"_s},
            {u"travelInfoSwitch"_s, u"Reiseinformationen zwischen entfernten Fotos einblenden"_s},
            {u"travelInfoThresholdSlider"_s, u"Mindestentfernung: 5.0 Kilometer"_s},
            {u"shuffleSwitch"_s, u"Zufallswiedergabe"_s},
            {u"repeatPicker"_s, u"Wiederholungsmodus"_s},
        };
        for (const auto &[control, label] : labels) {
            QQuickItem *item = form.find(control);
            QVERIFY2(item, qPrintable(control));
            // Accessible is an attached property, so it is read through QQmlProperty, which needs
            // the item's QML context to resolve that name.
            QCOMPARE(QQmlProperty(item, u"Accessible.name"_s, qmlContext(item)).read().toString(), label);
        }
    }

    // Every text of the form shows once, even where a slider and the line above it share a name.
    void eachLabelShowsOnce()
    {
        FormWindow form([](PlaylistSettings &settings) {
            settings.setTravelInfoEnabled(true);
            settings.setMaxVideoDuration(30.0);
        });
        QVERIFY(form.show());
        QMap<QString, int> shown;
        // A std::function instead of auto, because the lambda calls itself by name.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            // Matches by class name because QQuickText has no public header; types derived from it
            // match too. Items under a hidden parent are still walked but not counted, as they are
            // not visible either.
            if (item->isVisible() && item->inherits("QQuickText"))
                ++shown[item->property("text").toString()];
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(form.window->contentItem());
        // A text that is missing gives 0 and a doubled one gives 2, so both fail, and the message
        // prints the count.
        for (const QString &text : {u"Anzeigedauer"_s, u"Maximale Videodauer"_s, u"Max. Dauer"_s,
                                    u"Mindestentfernung"_s, u"Reiseinformationen einblenden"_s})
            QVERIFY2(shown.value(text) == 1, qPrintable(u"%1: %2"_s.arg(text).arg(shown.value(text))));
    }

    // The whole form with every group open, for the README.
    void screenshotOfTheForm()
    {
        // The video limit is on by default, so only the travel information has to be enabled to
        // open every group.
        FormWindow form([](PlaylistSettings &settings) { settings.setTravelInfoEnabled(true); });
        QVERIFY(form.show());
        QVERIFY(saveScreenshot(*form.window, u"playlist-settings"_s));
    }
};

QTEST_MAIN(PlaylistSettingsViewTest)
#include "tst_playlistsettingsview.moc"
