// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PlaybackState.h"

#include "model/RepeatMode.h"

namespace tavrino {

// Describes the stored playback state and translates its optional playlist id. An absent id is
// held as an invalid QVariant: setPlaylistId writes it that way and playlistId turns it back into
// none, while setPlaylistIdValue brings untyped input onto the same path.
const EntityDescription &PlaybackState::entityDescription()
{
    static const EntityDescription description = [] {
        using Type = EntityDescription::Type;
        EntityDescription entity;
        entity.name = QStringLiteral("PlaybackState");
        // The default repeat mode goes through toRawValue, so it matches the text used for the
        // enum elsewhere.
        entity.attributes = {
            {QStringLiteral("playlistId"), Type::Uuid, {}, true},
            {QStringLiteral("currentIndex"), Type::Integer, qint64(0), false},
            {QStringLiteral("isPlaying"), Type::Boolean, false, false},
            {QStringLiteral("isShuffleEnabled"), Type::Boolean, false, false},
            {QStringLiteral("repeatModeRawValue"), Type::Text, toRawValue(RepeatMode::off), false},
        };
        entity.createForRow = [] { return new PlaybackState(RowTag()); };
        return entity;
    }();
    return description;
}

PlaybackState::PlaybackState(RowTag tag) : PersistentModel(entityDescription(), tag) {}

PlaybackState::PlaybackState() : PersistentModel(entityDescription()) {}

PlaybackState::PlaybackState(std::optional<QUuid> playlistId, qint64 currentIndex, bool isPlaying,
                             bool isShuffleEnabled, const QString &repeatModeRawValue)
    : PersistentModel(entityDescription())
{
    setPlaylistId(playlistId);
    setCurrentIndex(currentIndex);
    setPlaying(isPlaying);
    setShuffleEnabled(isShuffleEnabled);
    setRepeatModeRawValue(repeatModeRawValue);
}

std::optional<QUuid> PlaybackState::playlistId() const
{
    const QVariant &id = value(PlaylistId);
    // Tests for a missing value, not for a null UUID, which would be returned as an id.
    if (!id.isValid())
        return std::nullopt;
    return id.toUuid();
}

void PlaybackState::setPlaylistId(std::optional<QUuid> playlistId)
{
    setValue(PlaylistId, playlistId ? QVariant(*playlistId) : QVariant());
}

void PlaybackState::setPlaylistIdValue(const QVariant &id)
{
    // Text that is no UUID passes this test and converts to a null QUuid, not to none.
    if (!id.isValid() || id.isNull())
        setPlaylistId(std::nullopt);
    else
        setPlaylistId(id.toUuid());
}

} // namespace tavrino
