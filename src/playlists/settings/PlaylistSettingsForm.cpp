// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/settings/PlaylistSettingsForm.h"

#include "model/PlaylistSettings.h"
#include "platform/system/Observable.h"
#include "player/SlideshowPlayerViewModel.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tavrino {

// Translates between a playlist's stored settings and the controls that edit them. Getters pass
// stored numbers through SliderRange::shown(), setters pass the user's through snapped(), and the
// pickers translate between an index and an enum list. Most values live only in the settings
// object, whose signals are forwarded. The maximum video duration is the exception: its switch and
// slider value are kept here and refreshed by reload(), so that the slider keeps its number while
// no limit is stored.
double SliderRange::snapped(double value) const
{
    // Steps count from the minimum, not from zero: in the range 1 to 30 by 0.5, 7.3 gives 12.6
    // steps, rounded to 13, hence 7.5.
    const double steps = std::round((std::clamp(value, minimum, maximum) - minimum) / step);
    return std::min(maximum, minimum + steps * step);
}

double SliderRange::shown(double stored, double fallback) const
{
    // Only clamps and does not snap, so a stored 7.3 stays 7.3, while 0 gives the fallback rather
    // than the minimum.
    if (!std::isfinite(stored) || !(stored > 0.0))
        return fallback;
    return std::clamp(stored, minimum, maximum);
}

PlaylistSettingsForm::PlaylistSettingsForm(QObject *parent) : QObject(parent) {}

void PlaylistSettingsForm::setSettings(PlaylistSettings *settings)
{
    if (m_settings == settings)
        return;
    // Without this, changes to the old settings would still be signalled as changes of this form.
    if (m_settings)
        m_settings->disconnect(this);
    m_settings = settings;
    if (settings) {
        connect(settings, &PlaylistSettings::slideDurationChanged, this, &PlaylistSettingsForm::slideDurationChanged);
        connect(settings, &PlaylistSettings::isMutedChanged, this, &PlaylistSettingsForm::playSoundChanged);
        connect(settings, &PlaylistSettings::transitionRawValueChanged, this,
                &PlaylistSettingsForm::transitionIndexChanged);
        connect(settings, &PlaylistSettings::travelInfoThresholdKmChanged, this,
                &PlaylistSettingsForm::travelInfoThresholdKmChanged);
        connect(settings, &PlaylistSettings::repeatModeRawValueChanged, this,
                &PlaylistSettingsForm::repeatIndexChanged);
    }
    // Any value may differ under the new settings, so all the forwarded properties are announced;
    // reload() then sees to the two kept here.
    emit settingsChanged();
    emit slideDurationChanged();
    emit playSoundChanged();
    emit transitionIndexChanged();
    emit travelInfoThresholdKmChanged();
    emit repeatIndexChanged();
    reload();
}

void PlaylistSettingsForm::reload()
{
    // No settings and no stored limit look the same: switch off, slider at 10. A stored 300 turns
    // the switch on and shows 120, while the store keeps 300.
    const std::optional<double> limit = m_settings ? m_settings->maxVideoDuration() : std::nullopt;
    setIfChanged(this, m_useMaxVideoDuration, limit.has_value(), &PlaylistSettingsForm::useMaxVideoDurationChanged);
    setIfChanged(this, m_maxVideoDurationValue,
                 maxVideoDurationRange.shown(limit.value_or(defaultMaxVideoDuration), defaultMaxVideoDuration),
                 &PlaylistSettingsForm::maxVideoDurationValueChanged);
}

double PlaylistSettingsForm::slideDuration() const
{
    const double stored = m_settings ? m_settings->slideDuration() : SlideshowPlayerViewModel::defaultSlideDuration;
    return slideDurationRange.shown(stored, SlideshowPlayerViewModel::defaultSlideDuration);
}

void PlaylistSettingsForm::setSlideDuration(double seconds)
{
    // A NaN is turned away here because it would pass through the clamp and leave std::min as the
    // range's maximum.
    if (m_settings && std::isfinite(seconds))
        m_settings->setSlideDuration(slideDurationRange.snapped(seconds));
}

QString PlaylistSettingsForm::slideDurationText() const
{
    // asprintf writes a decimal point whatever the locale, so 7.5 reads "7.5 s".
    return QString::asprintf("%.1f s", slideDuration());
}

QString PlaylistSettingsForm::slideDurationAccessibleName() const
{
    return QString::asprintf("Foto-Anzeigedauer: %.1f Sekunden", slideDuration());
}

void PlaylistSettingsForm::setUseMaxVideoDuration(bool use)
{
    if (use == m_useMaxVideoDuration)
        return;
    m_useMaxVideoDuration = use;
    // Switching on stores the remembered slider value, switching off removes the limit but leaves
    // that value in place. With 300 stored and 120 shown, off and on again stores 120.
    if (m_settings)
        m_settings->setMaxVideoDuration(use ? std::optional(m_maxVideoDurationValue) : std::nullopt);
    emit useMaxVideoDurationChanged();
}

void PlaylistSettingsForm::setMaxVideoDurationValue(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const double value = maxVideoDurationRange.snapped(seconds);
    // Comes before the comparison below, so that choosing the value already shown still replaces a
    // stored one outside the range. While the switch is off, only the remembered value changes.
    if (m_settings && m_useMaxVideoDuration)
        m_settings->setMaxVideoDuration(value);
    if (value == m_maxVideoDurationValue)
        return;
    m_maxVideoDurationValue = value;
    emit maxVideoDurationValueChanged();
}

QString PlaylistSettingsForm::maxVideoDurationText() const
{
    return QString::asprintf("%.0f s", m_maxVideoDurationValue);
}

QString PlaylistSettingsForm::maxVideoDurationAccessibleName() const
{
    return QString::asprintf("Maximale Videodauer: %.0f Sekunden", m_maxVideoDurationValue);
}

bool PlaylistSettingsForm::playSound() const
{
    // Without settings the sound counts as on.
    return !(m_settings && m_settings->isMuted());
}

void PlaylistSettingsForm::setPlaySound(bool play)
{
    if (m_settings)
        m_settings->setMuted(!play);
}

// The options of both pickers follow their enum's declaration order.
QStringList PlaylistSettingsForm::transitionOptions()
{
    // The position of each text is the index used with allSlideTransitions(), so both must keep
    // the same order and length.
    return {u"Kein Übergang"_s, u"Crossfade"_s, u"Schieben links"_s, u"Schieben rechts"_s};
}

int PlaylistSettingsForm::transitionIndex() const
{
    return int(allSlideTransitions().indexOf(m_settings ? m_settings->transition() : SlideTransition::crossfade));
}

void PlaylistSettingsForm::setTransitionIndex(int index)
{
    // An index outside the list, such as -1 for no selection, leaves the stored transition alone.
    if (m_settings && index >= 0 && index < allSlideTransitions().size())
        m_settings->setTransition(allSlideTransitions().at(index));
}

double PlaylistSettingsForm::travelInfoThresholdKm() const
{
    const double stored = m_settings ? m_settings->travelInfoThresholdKm()
                                     : SlideshowPlayerViewModel::defaultTravelInfoThresholdKm;
    return travelInfoThresholdRange.shown(stored, SlideshowPlayerViewModel::defaultTravelInfoThresholdKm);
}

void PlaylistSettingsForm::setTravelInfoThresholdKm(double kilometres)
{
    if (m_settings && std::isfinite(kilometres))
        m_settings->setTravelInfoThresholdKm(travelInfoThresholdRange.snapped(kilometres));
}

QString PlaylistSettingsForm::travelInfoThresholdText() const
{
    return QString::asprintf("%.1f km", travelInfoThresholdKm());
}

QString PlaylistSettingsForm::travelInfoThresholdAccessibleName() const
{
    return QString::asprintf("Mindestentfernung: %.1f Kilometer", travelInfoThresholdKm());
}

QString PlaylistSettingsForm::travelInfoExplanation() const
{
    return u"Eine Karte wird eingeblendet, wenn zwei aufeinanderfolgende Fotos weiter als "_s
        + QString::asprintf("%.1f", travelInfoThresholdKm()) + u" km voneinander entfernt sind."_s;
}

QStringList PlaylistSettingsForm::repeatOptions()
{
    // Must match allRepeatModes() in order and length, as repeatIndex() and setRepeatIndex() use
    // positions in that list.
    return {u"Aus"_s, u"Alle wiederholen"_s};
}

int PlaylistSettingsForm::repeatIndex() const
{
    return int(allRepeatModes().indexOf(m_settings ? m_settings->repeatMode() : RepeatMode::all));
}

void PlaylistSettingsForm::setRepeatIndex(int index)
{
    if (m_settings && index >= 0 && index < allRepeatModes().size())
        m_settings->setRepeatMode(allRepeatModes().at(index));
}

} // namespace tavrino
