// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PlaylistSettings.h"

#include "model/Playlist.h"

namespace tavrino {

namespace {

// Defines the stored shape and defaults of a playlist's settings and converts between raw
// attribute values and typed ones. The defaults appear twice, in the entity description and in the
// public constructor, and the two have to agree. Typed getters tolerate unknown text by falling
// back, without rewriting what is stored. The way back to the playlist runs through the inverse
// declared in the description.
constexpr double defaultSlideDuration = 5.0;
constexpr double defaultMaxVideoDuration = 10.0;
constexpr double defaultTravelInfoThresholdKm = 5.0;

} // namespace

const EntityDescription &PlaylistSettings::entityDescription()
{
    static const EntityDescription description = [] {
        using Type = EntityDescription::Type;
        EntityDescription entity;
        entity.name = QStringLiteral("PlaylistSettings");
        // Same sequence as enum Attribute, from SlideDuration at 0 to SkipLivePhotoStill at 9; a
        // new setting has to take the same position in both. Only maxVideoDuration carries a true
        // last flag, and only it is read as optional.
        entity.attributes = {
            {QStringLiteral("slideDuration"), Type::Real, defaultSlideDuration, false},
            {QStringLiteral("maxVideoDuration"), Type::Real, defaultMaxVideoDuration, true},
            {QStringLiteral("transitionRawValue"), Type::Text, toRawValue(SlideTransition::crossfade), false},
            {QStringLiteral("isShuffleEnabled"), Type::Boolean, false, false},
            {QStringLiteral("repeatModeRawValue"), Type::Text, toRawValue(RepeatMode::all), false},
            {QStringLiteral("kenBurnsEnabled"), Type::Boolean, true, false},
            {QStringLiteral("isMuted"), Type::Boolean, false, false},
            {QStringLiteral("travelInfoEnabled"), Type::Boolean, false, false},
            {QStringLiteral("travelInfoThresholdKm"), Type::Real, defaultTravelInfoThresholdKm, false},
            {QStringLiteral("skipLivePhotoStill"), Type::Boolean, false, false},
        };
        // Pairs these settings with the SettingsStorage slot of Playlist. As the first inverse it
        // has index 0, the index playlist() passes to owner().
        entity.inverses = {{QStringLiteral("playlist"), QStringLiteral("Playlist"), Playlist::SettingsStorage}};
        entity.createForRow = [] { return new PlaylistSettings(RowTag()); };
        return entity;
    }();
    return description;
}

// Sets no field itself, unlike the public constructor.
PlaylistSettings::PlaylistSettings(RowTag tag) : PersistentModel(entityDescription(), tag) {}

PlaylistSettings::PlaylistSettings() : PersistentModel(entityDescription())
{
    setSlideDuration(defaultSlideDuration);
    setMaxVideoDuration(defaultMaxVideoDuration);
    setTransitionRawValue(toRawValue(SlideTransition::crossfade));
    setShuffleEnabled(false);
    setRepeatModeRawValue(toRawValue(RepeatMode::all));
    setKenBurnsEnabled(true);
    setMuted(false);
    setTravelInfoEnabled(false);
    setTravelInfoThresholdKm(defaultTravelInfoThresholdKm);
    setSkipLivePhotoStill(false);
}

// No limit is an invalid variant, which keeps it distinct from a limit of 0 seconds.
std::optional<double> PlaylistSettings::maxVideoDuration() const
{
    const QVariant &seconds = value(MaxVideoDuration);
    if (!seconds.isValid())
        return std::nullopt;
    return seconds.toDouble();
}

void PlaylistSettings::setMaxVideoDuration(std::optional<double> seconds)
{
    setValue(MaxVideoDuration, seconds ? QVariant(*seconds) : QVariant());
}

void PlaylistSettings::setMaxVideoDurationValue(const QVariant &seconds)
{
    // QML's undefined and null both mean no limit.
    if (!seconds.isValid() || seconds.isNull())
        setMaxVideoDuration(std::nullopt);
    else
        setMaxVideoDuration(seconds.toDouble());
}

// The fallback affects the result only; the unknown text stays stored until something writes a
// transition.
SlideTransition PlaylistSettings::transition() const
{
    return slideTransitionFromRawValue(transitionRawValue()).value_or(SlideTransition::crossfade);
}

void PlaylistSettings::setTransition(SlideTransition transition)
{
    setTransitionRawValue(toRawValue(transition));
}

RepeatMode PlaylistSettings::repeatMode() const
{
    // Exact comparison, so "ALL", an empty text or an unknown word reads as off. That differs from
    // the default for new settings, which is all.
    return repeatModeRawValue() == toRawValue(RepeatMode::all) ? RepeatMode::all : RepeatMode::off;
}

void PlaylistSettings::setRepeatMode(RepeatMode mode)
{
    setRepeatModeRawValue(toRawValue(mode));
}

Playlist *PlaylistSettings::playlist() const
{
    // The downcast needs the complete Playlist type, hence the include of its header above, and
    // relies on the inverse naming the Playlist entity.
    return static_cast<Playlist *>(owner(0));
}

} // namespace tavrino
