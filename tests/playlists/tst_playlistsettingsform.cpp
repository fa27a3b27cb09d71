// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PlaylistSettings.h"
#include "playlists/settings/PlaylistSettingsForm.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Checks a settings form object directly against a PlaylistSettings model, with no QML involved. A
// test fills the model through its own setters, binds a form with setSettings, then compares the
// form's texts and numbers and the fields left in the model. Both directions count: reading fits
// stored values to the sliders without writing them back, while writing through the form rounds
// and clamps before storing. The slots with a _data partner run once per row of that partner, so
// the column names must match the QFETCH names. Settings and form are locals of the test function,
// so no state passes from one row to the next.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

class PlaylistSettingsFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Stored values outside a slider's range are shown clamped, values the player would not use
    // as its default, and opening the form writes nothing back.
    void showsStoredValuesWithinTheSliders_data()
    {
        // Rows stream their values in this column order, and QtTest checks the types, so a double
        // column needs 5.0 rather than 5.
        QTest::addColumn<double>("slideDuration");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QVariant>("maxVideoDuration");
        QTest::addColumn<QString>("slideText");
        QTest::addColumn<QString>("thresholdText");
        QTest::addColumn<bool>("useMax");
        QTest::addColumn<QString>("maxText");

        QTest::newRow("defaults") << 5.0 << 5.0 << QVariant(10.0) << u"5.0 s"_s << u"5.0 km"_s << true << u"10 s"_s;
        // An invalid QVariant means no limit: the switch is off, yet the text already shows the 10
        // s that switching on would store.
        QTest::newRow("no limit") << 2.5 << 12.5 << QVariant() << u"2.5 s"_s << u"12.5 km"_s << false << u"10 s"_s;
        QTest::newRow("limit of 45 s") << 30.0 << 100.0 << QVariant(45.0) << u"30.0 s"_s << u"100.0 km"_s << true
                                       << u"45 s"_s;
        QTest::newRow("above the ranges")
            << 1e9 << 5000.0 << QVariant(500.0) << u"30.0 s"_s << u"100.0 km"_s << true << u"120 s"_s;
        // Small but positive values are clamped up instead of being replaced by the default: 0.2
        // shows as 1.0 s and 0.1 as 0.5 km.
        QTest::newRow("below the ranges")
            << 0.2 << 0.1 << QVariant(0.4) << u"1.0 s"_s << u"0.5 km"_s << true << u"1 s"_s;
        // Zero and negative values take the default, not the lower end: -2.0 shows as 5.0 s, not
        // 1.0 s. The switch stays on because a limit is stored, even though its value is unusable.
        QTest::newRow("not positive") << -2.0 << 0.0 << QVariant(-3.0) << u"5.0 s"_s << u"5.0 km"_s << true
                                      << u"10 s"_s;
        // Infinity counts as unusable too, so it shows the default 5.0 km and is not clamped to
        // 100.0 km.
        QTest::newRow("not finite") << notANumber << infinity << QVariant(notANumber) << u"5.0 s"_s << u"5.0 km"_s
                                    << true << u"10 s"_s;
    }

    void showsStoredValuesWithinTheSliders()
    {
        QFETCH(double, slideDuration);
        QFETCH(double, threshold);
        QFETCH(QVariant, maxVideoDuration);
        QFETCH(QString, slideText);
        QFETCH(QString, thresholdText);
        QFETCH(bool, useMax);
        QFETCH(QString, maxText);

        PlaylistSettings settings;
        settings.setSlideDuration(slideDuration);
        settings.setTravelInfoThresholdKm(threshold);
        settings.setMaxVideoDurationValue(maxVideoDuration);
        // The spies are attached after the stored values are set and before the form is bound, so
        // they count only what binding writes.
        QSignalSpy slideWrites(&settings, &PlaylistSettings::slideDurationChanged);
        QSignalSpy thresholdWrites(&settings, &PlaylistSettings::travelInfoThresholdKmChanged);
        QSignalSpy maxWrites(&settings, &PlaylistSettings::maxVideoDurationChanged);

        PlaylistSettingsForm form;
        form.setSettings(&settings);

        QCOMPARE(form.slideDurationText(), slideText);
        // chopped(2) cuts the unit " s", so "5.0 s" gives "Foto-Anzeigedauer: 5.0 Sekunden". The
        // distance below loses the three characters of " km".
        QCOMPARE(form.slideDurationAccessibleName(), u"Foto-Anzeigedauer: "_s + slideText.chopped(2) + u" Sekunden"_s);
        QCOMPARE(form.travelInfoThresholdText(), thresholdText);
        QCOMPARE(form.travelInfoThresholdAccessibleName(),
                 u"Mindestentfernung: "_s + thresholdText.chopped(3) + u" Kilometer"_s);
        QCOMPARE(form.travelInfoExplanation(),
                 u"Eine Karte wird eingeblendet, wenn zwei aufeinanderfolgende Fotos "
                 u"weiter als "_s
                     + thresholdText.chopped(3) + u" km voneinander entfernt sind."_s);
        QCOMPARE(form.useMaxVideoDuration(), useMax);
        QCOMPARE(form.maxVideoDurationText(), maxText);
        QCOMPARE(form.maxVideoDurationAccessibleName(),
                 u"Maximale Videodauer: "_s + maxText.chopped(2) + u" Sekunden"_s);
        // The numbers behind the texts must lie in the slider ranges as well. A NaN would fail
        // here, since its comparisons are false.
        QVERIFY(form.slideDuration() >= 1.0 && form.slideDuration() <= 30.0);
        QVERIFY(form.travelInfoThresholdKm() >= 0.5 && form.travelInfoThresholdKm() <= 100.0);

        QCOMPARE(slideWrites.count(), 0);
        QCOMPARE(thresholdWrites.count(), 0);
        QCOMPARE(maxWrites.count(), 0);
        // NaN is unequal to itself, so an untouched NaN can only be recognised with isnan.
        QVERIFY(std::isnan(slideDuration) ? std::isnan(settings.slideDuration())
                                          : settings.slideDuration() == slideDuration);
        // Compares only whether a limit is present, which also works for the row whose limit is
        // NaN.
        QCOMPARE(settings.maxVideoDurationValue().isValid(), maxVideoDuration.isValid());
    }

    // Whatever reaches a setter is stored on the slider's steps within its range.
    void writesLandOnTheSlidersSteps_data()
    {
        // Selects the setter under test: "slide" and "threshold" are matched by name, and other
        // text falls through to the video limit.
        QTest::addColumn<QString>("slider");
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");

        QTest::newRow("slide duration on a step") << u"slide"_s << 7.5 << 7.5;
        // Steps are half a second, so 7.3 lies between 7.0 and 7.5 and goes to the nearer 7.5.
        QTest::newRow("slide duration between steps") << u"slide"_s << 7.3 << 7.5;
        QTest::newRow("slide duration too long") << u"slide"_s << 100.0 << 30.0;
        // Writing differs from reading here: a written 0.0 is clamped to 1.0, while a stored 0.0
        // would be shown as the default.
        QTest::newRow("slide duration too short") << u"slide"_s << 0.0 << 1.0;
        // 0.74 is just under 0.75, the midpoint between the steps 0.5 and 1.0, so it rounds down.
        QTest::newRow("threshold between steps") << u"threshold"_s << 0.74 << 0.5;
        QTest::newRow("threshold too far") << u"threshold"_s << 250.0 << 100.0;
        // The limit moves in whole seconds, so 45.6 becomes 46.
        QTest::newRow("limit between seconds") << u"max"_s << 45.6 << 46.0;
        QTest::newRow("limit too long") << u"max"_s << 121.0 << 120.0;
        QTest::newRow("limit too short") << u"max"_s << 0.2 << 1.0;
    }

    void writesLandOnTheSlidersSteps()
    {
        QFETCH(QString, slider);
        QFETCH(double, written);
        QFETCH(double, stored);
        PlaylistSettings settings;
        PlaylistSettingsForm form;
        form.setSettings(&settings);

        if (slider == u"slide") {
            form.setSlideDuration(written);
            QCOMPARE(settings.slideDuration(), stored);
        } else if (slider == u"threshold") {
            form.setTravelInfoThresholdKm(written);
            QCOMPARE(settings.travelInfoThresholdKm(), stored);
        } else {
            form.setMaxVideoDurationValue(written);
            QCOMPARE(settings.maxVideoDuration(), std::optional(stored));
            QCOMPARE(form.maxVideoDurationValue(), stored);
        }
        // After the row's own write, all three setters get a value that is not finite. The checks
        // leave open what is stored then, as long as it is finite; value_or(0) also accepts an
        // absent limit.
        form.setSlideDuration(notANumber);
        form.setTravelInfoThresholdKm(infinity);
        form.setMaxVideoDurationValue(notANumber);
        QVERIFY(std::isfinite(settings.slideDuration()));
        QVERIFY(std::isfinite(settings.travelInfoThresholdKm()));
        QVERIFY(std::isfinite(settings.maxVideoDuration().value_or(0)));
    }

    // The switch stores the remembered slider value or no limit; the slider value survives off.
    void maxVideoDurationIsASwitchAndARememberedValue()
    {
        PlaylistSettings settings;
        settings.setMaxVideoDuration(std::nullopt);
        PlaylistSettingsForm form;
        form.setSettings(&settings);
        QVERIFY(!form.useMaxVideoDuration());

        // Nothing has been remembered yet, so switching on stores the default of 10 seconds.
        form.setUseMaxVideoDuration(true);
        QCOMPARE(settings.maxVideoDuration(), std::optional(10.0));
        form.setMaxVideoDurationValue(45);
        QCOMPARE(settings.maxVideoDuration(), std::optional(45.0));
        form.setUseMaxVideoDuration(false);
        QCOMPARE(settings.maxVideoDuration(), std::nullopt);
        QCOMPARE(form.maxVideoDurationValue(), 45.0);
        form.setUseMaxVideoDuration(true);
        QCOMPARE(settings.maxVideoDuration(), std::optional(45.0));

        // While the form is open it keeps its own state, whatever else writes the limit.
        settings.setMaxVideoDuration(std::nullopt);
        QVERIFY(form.useMaxVideoDuration());
        // A new form knows only what the model holds. The 45 lived in the first form, so this one
        // opens switched off and back at 10.
        PlaylistSettingsForm reopened;
        reopened.setSettings(&settings);
        QVERIFY(!reopened.useMaxVideoDuration());
        QCOMPARE(reopened.maxVideoDurationValue(), 10.0);
    }

    void soundSwitchIsTheInverseOfMuted()
    {
        PlaylistSettings settings;
        settings.setMuted(true);
        PlaylistSettingsForm form;
        form.setSettings(&settings);
        QVERIFY(!form.playSound());
        form.setPlaySound(true);
        QCOMPARE(settings.isMuted(), false);
        // Attached after the form's own write, so the single signal counted comes from the change
        // made on the model.
        QSignalSpy changed(&form, &PlaylistSettingsForm::playSoundChanged);
        settings.setMuted(true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!form.playSound());
    }

    void pickersReadFallbacksAndWriteRawValues_data()
    {
        // A row reads as a sequence: stored is shown as shownIndex, then chosenIndex is picked and
        // must leave written in the model.
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("shownIndex");
        QTest::addColumn<int>("chosenIndex");
        QTest::addColumn<QString>("written");

        QTest::newRow("no transition") << u"transition"_s << u"crossfade"_s << 1 << 0 << u"none"_s;
        QTest::newRow("slide left") << u"transition"_s << u"none"_s << 0 << 2 << u"slideLeft"_s;
        QTest::newRow("slide right") << u"transition"_s << u"slideLeft"_s << 2 << 3 << u"slideRight"_s;
        // The unknown text already shows as index 1, and picking index 1 must still replace it
        // with "crossfade". A setter that skips an unchanged index would fail here.
        QTest::newRow("unknown transition") << u"transition"_s << u"dissolve"_s << 1 << 1 << u"crossfade"_s;
        QTest::newRow("repeat off") << u"repeat"_s << u"all"_s << 1 << 0 << u"none"_s;
        // Matching is case-sensitive, so "All" is not "all" and falls back to index 0.
        QTest::newRow("unknown repeat text") << u"repeat"_s << u"All"_s << 0 << 1 << u"all"_s;
    }

    void pickersReadFallbacksAndWriteRawValues()
    {
        QFETCH(QString, picker);
        QFETCH(QString, stored);
        QFETCH(int, shownIndex);
        QFETCH(int, chosenIndex);
        QFETCH(QString, written);
        const bool transition = picker == u"transition";
        PlaylistSettings settings;
        if (transition)
            settings.setTransitionRawValue(stored);
        else
            settings.setRepeatModeRawValue(stored);
        PlaylistSettingsForm form;
        form.setSettings(&settings);

        QCOMPARE(transition ? form.transitionIndex() : form.repeatIndex(), shownIndex);
        // Showing a fallback must not write it: the model still holds the original text until an
        // index is set.
        QCOMPARE(transition ? settings.transitionRawValue() : settings.repeatModeRawValue(), stored);
        if (transition)
            form.setTransitionIndex(chosenIndex);
        else
            form.setRepeatIndex(chosenIndex);
        QCOMPARE(transition ? settings.transitionRawValue() : settings.repeatModeRawValue(), written);
        QCOMPARE(transition ? form.transitionIndex() : form.repeatIndex(), chosenIndex);
    }

    void pickerOptionsInOrder()
    {
        // The positions are the indexes used by the picker rows: 0 none, 1 crossfade, 2 slideLeft,
        // 3 slideRight. Reordering the labels alone would make a choice store a different effect
        // from the one it names.
        QCOMPARE(PlaylistSettingsForm::transitionOptions(),
                 (QStringList{u"Kein Übergang"_s, u"Crossfade"_s, u"Schieben links"_s, u"Schieben rechts"_s}));
        QCOMPARE(PlaylistSettingsForm::repeatOptions(), (QStringList{u"Aus"_s, u"Alle wiederholen"_s}));
    }

    // Settings that go away while the form is open leave a form that writes nothing.
    void outlivesItsSettings()
    {
        // Declared outside the inner block so that the settings are destroyed first and the form
        // has to drop its pointer to them.
        PlaylistSettingsForm form;
        {
            PlaylistSettings settings;
            form.setSettings(&settings);
        }
        QCOMPARE(form.settings(), nullptr);
        form.setSlideDuration(10);
        form.setPlaySound(false);
        form.setUseMaxVideoDuration(false);
        form.setTransitionIndex(0);
        // The setters above had no effect: the duration reads as the default 5.0 s instead of 10,
        // and sound still reads as on.
        QCOMPARE(form.slideDurationText(), u"5.0 s"_s);
        QVERIFY(form.playSound());
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(PlaylistSettingsFormTest)
#include "tst_playlistsettingsform.moc"
