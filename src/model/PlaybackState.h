// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/PersistentModel.h"

#include <QUuid>
#include <QVariant>

#include <optional>

namespace tavrino {

// Where the last player stopped: one row, written when a player closes.
class PlaybackState : public PersistentModel
{
    Q_OBJECT
    // The playlist's UUID, or undefined; undefined and null write none.
    Q_PROPERTY(QVariant playlistId READ playlistIdValue WRITE setPlaylistIdValue NOTIFY playlistIdChanged)
    Q_PROPERTY(qint64 currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled WRITE setShuffleEnabled NOTIFY isShuffleEnabledChanged)
    Q_PROPERTY(
        QString repeatModeRawValue READ repeatModeRawValue WRITE setRepeatModeRawValue NOTIFY repeatModeRawValueChanged)

public:
    // Positions counted from 0 that the accessors hand to value() and setValue(). Moving an entry
    // changes which attribute its accessors address, so the sequence has to agree with the entity
    // description.
    enum Attribute { PlaylistId, CurrentIndex, IsPlaying, IsShuffleEnabled, RepeatModeRawValue };

    PlaybackState();
    PlaybackState(std::optional<QUuid> playlistId, qint64 currentIndex, bool isPlaying, bool isShuffleEnabled,
                  const QString &repeatModeRawValue);

    static const EntityDescription &entityDescription();

    // No playlist comes back as nullopt, so callers need no special UUID to stand for it.
    std::optional<QUuid> playlistId() const;
    void setPlaylistId(std::optional<QUuid> playlistId);
    // An absent or unconvertible variant gives 0 here, because toLongLong() reports failure as 0.
    qint64 currentIndex() const { return value(CurrentIndex).toLongLong(); }
    void setCurrentIndex(qint64 index) { setValue(CurrentIndex, index); }
    bool isPlaying() const { return value(IsPlaying).toBool(); }
    void setPlaying(bool playing) { setValue(IsPlaying, playing); }
    bool isShuffleEnabled() const { return value(IsShuffleEnabled).toBool(); }
    void setShuffleEnabled(bool enabled) { setValue(IsShuffleEnabled, enabled); }
    // Plain text, not checked against the RepeatMode raw values, so the caller has to parse it.
    QString repeatModeRawValue() const { return value(RepeatModeRawValue).toString(); }
    void setRepeatModeRawValue(const QString &raw) { setValue(RepeatModeRawValue, raw); }

    // Hands QML the stored variant itself; an invalid one appears there as undefined.
    QVariant playlistIdValue() const { return value(PlaylistId); }
    void setPlaylistIdValue(const QVariant &id);

signals:
    // The inline setters emit nothing themselves and only call setValue().
    void playlistIdChanged();
    void currentIndexChanged();
    void isPlayingChanged();
    void isShuffleEnabledChanged();
    void repeatModeRawValueChanged();

private:
    // The tag keeps this overload apart from the public default constructor.
    explicit PlaybackState(RowTag tag);
};

} // namespace tavrino
