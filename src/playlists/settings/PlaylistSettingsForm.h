// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

Q_MOC_INCLUDE("model/PlaylistSettings.h")

namespace tavrino {

class PlaylistSettings;

// The values a slider lets the user choose: from minimum to maximum in whole steps.
struct SliderRange
{
    double minimum;
    double maximum;
    double step;

    // The nearest step within the range.
    [[nodiscard]] double snapped(double value) const;
    // A stored value as the slider shows it: clamped into the range, or `fallback` when it is not
    // finite or not positive.
    [[nodiscard]] double shown(double stored, double fallback) const;
};

// The logic behind the settings form of one playlist: the sliders' ranges and value texts, the
// inverted sound switch, the two pickers' options, and the maximum video duration as a switch and
// a remembered slider value. Every write goes into the settings object at once; nothing is saved
// here. Values outside a slider's range (an older or hostile store) are shown clamped into it, a
// value that is not finite or not positive as the player's default, and nothing is written back
// until the user moves the control.
class PlaylistSettingsForm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::PlaylistSettings *settings READ settings WRITE setSettings NOTIFY settingsChanged)

    Q_PROPERTY(double slideDuration READ slideDuration WRITE setSlideDuration NOTIFY slideDurationChanged)
    Q_PROPERTY(QString slideDurationText READ slideDurationText NOTIFY slideDurationChanged)
    Q_PROPERTY(QString slideDurationAccessibleName READ slideDurationAccessibleName NOTIFY slideDurationChanged)
    Q_PROPERTY(double slideDurationMinimum READ slideDurationMinimum CONSTANT)
    Q_PROPERTY(double slideDurationMaximum READ slideDurationMaximum CONSTANT)
    Q_PROPERTY(double slideDurationStep READ slideDurationStep CONSTANT)

    Q_PROPERTY(bool useMaxVideoDuration READ useMaxVideoDuration WRITE setUseMaxVideoDuration NOTIFY
                   useMaxVideoDurationChanged)
    Q_PROPERTY(double maxVideoDurationValue READ maxVideoDurationValue WRITE setMaxVideoDurationValue NOTIFY
                   maxVideoDurationValueChanged)
    Q_PROPERTY(QString maxVideoDurationText READ maxVideoDurationText NOTIFY maxVideoDurationValueChanged)
    Q_PROPERTY(
        QString maxVideoDurationAccessibleName READ maxVideoDurationAccessibleName NOTIFY maxVideoDurationValueChanged)
    Q_PROPERTY(double maxVideoDurationMinimum READ maxVideoDurationMinimum CONSTANT)
    Q_PROPERTY(double maxVideoDurationMaximum READ maxVideoDurationMaximum CONSTANT)
    Q_PROPERTY(double maxVideoDurationStep READ maxVideoDurationStep CONSTANT)

    Q_PROPERTY(bool playSound READ playSound WRITE setPlaySound NOTIFY playSoundChanged)

    Q_PROPERTY(QStringList transitionOptions READ transitionOptions CONSTANT)
    Q_PROPERTY(int transitionIndex READ transitionIndex WRITE setTransitionIndex NOTIFY transitionIndexChanged)

    Q_PROPERTY(double travelInfoThresholdKm READ travelInfoThresholdKm WRITE setTravelInfoThresholdKm NOTIFY
                   travelInfoThresholdKmChanged)
    Q_PROPERTY(QString travelInfoThresholdText READ travelInfoThresholdText NOTIFY travelInfoThresholdKmChanged)
    Q_PROPERTY(QString travelInfoThresholdAccessibleName READ travelInfoThresholdAccessibleName NOTIFY
                   travelInfoThresholdKmChanged)
    Q_PROPERTY(QString travelInfoExplanation READ travelInfoExplanation NOTIFY travelInfoThresholdKmChanged)
    Q_PROPERTY(double travelInfoThresholdMinimum READ travelInfoThresholdMinimum CONSTANT)
    Q_PROPERTY(double travelInfoThresholdMaximum READ travelInfoThresholdMaximum CONSTANT)
    Q_PROPERTY(double travelInfoThresholdStep READ travelInfoThresholdStep CONSTANT)

    Q_PROPERTY(QStringList repeatOptions READ repeatOptions CONSTANT)
    Q_PROPERTY(int repeatIndex READ repeatIndex WRITE setRepeatIndex NOTIFY repeatIndexChanged)

public:
    static constexpr SliderRange slideDurationRange{1.0, 30.0, 0.5};
    static constexpr SliderRange maxVideoDurationRange{1.0, 120.0, 1.0};
    static constexpr SliderRange travelInfoThresholdRange{0.5, 100.0, 0.5};
    // The slider's value while no limit is stored.
    static constexpr double defaultMaxVideoDuration = 10.0;

    explicit PlaylistSettingsForm(QObject *parent = nullptr);

    PlaylistSettings *settings() const { return m_settings; }
    // Takes the maximum duration's switch and slider value from the settings, as a new form does.
    void setSettings(PlaylistSettings *settings);
    // Takes the maximum duration's switch and slider value from the stored settings again: each
    // showing of the form starts from what is stored, whatever an earlier showing or another
    // window left behind.
    Q_INVOKABLE void reload();

    double slideDurationMinimum() const { return slideDurationRange.minimum; }
    double slideDurationMaximum() const { return slideDurationRange.maximum; }
    double slideDurationStep() const { return slideDurationRange.step; }
    double maxVideoDurationMinimum() const { return maxVideoDurationRange.minimum; }
    double maxVideoDurationMaximum() const { return maxVideoDurationRange.maximum; }
    double maxVideoDurationStep() const { return maxVideoDurationRange.step; }
    double travelInfoThresholdMinimum() const { return travelInfoThresholdRange.minimum; }
    double travelInfoThresholdMaximum() const { return travelInfoThresholdRange.maximum; }
    double travelInfoThresholdStep() const { return travelInfoThresholdRange.step; }

    double slideDuration() const;
    // Snapped to the slider's steps within its range, as every setter here does.
    void setSlideDuration(double seconds);
    QString slideDurationText() const;
    QString slideDurationAccessibleName() const;

    bool useMaxVideoDuration() const { return m_useMaxVideoDuration; }
    void setUseMaxVideoDuration(bool use);
    double maxVideoDurationValue() const { return m_maxVideoDurationValue; }
    void setMaxVideoDurationValue(double seconds);
    QString maxVideoDurationText() const;
    QString maxVideoDurationAccessibleName() const;

    bool playSound() const;
    void setPlaySound(bool play);

    static QStringList transitionOptions();
    int transitionIndex() const;
    void setTransitionIndex(int index);

    double travelInfoThresholdKm() const;
    void setTravelInfoThresholdKm(double kilometres);
    QString travelInfoThresholdText() const;
    QString travelInfoThresholdAccessibleName() const;
    QString travelInfoExplanation() const;

    static QStringList repeatOptions();
    int repeatIndex() const;
    void setRepeatIndex(int index);

signals:
    void settingsChanged();
    void slideDurationChanged();
    void useMaxVideoDurationChanged();
    void maxVideoDurationValueChanged();
    void playSoundChanged();
    void transitionIndexChanged();
    void travelInfoThresholdKmChanged();
    void repeatIndexChanged();

private:
    QPointer<PlaylistSettings> m_settings;
    bool m_useMaxVideoDuration = false;
    double m_maxVideoDurationValue = defaultMaxVideoDuration;
};

} // namespace tavrino
