// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/RepeatMode.h"
#include "model/SlideTransition.h"
#include "platform/store/PersistentModel.h"

#include <QVariant>

#include <optional>

// Exposes one playlist's playback settings to C++ and QML as properties backed by numbered
// attributes of PersistentModel. Most accessors are thin wrappers that convert a QVariant on the
// way out and store the given value on the way in. Transition and repeat mode have two levels: the
// raw text, kept as given, and a typed view with a fallback. The maximum video duration also has
// two forms, an optional for C++ and a QVariant for QML. This macro makes the moc output include
// the full Playlist type, which the playlist property's pointer type needs.
Q_MOC_INCLUDE("model/Playlist.h")

namespace tavrino {

// Only declared, because Playlist.h includes this header and including it back would form a cycle.
class Playlist;

// The playback settings of one playlist. It reaches the store only through its playlist. Raw
// texts outside the enums are kept as stored and read as the fallbacks.
class PlaylistSettings : public tavrino::PersistentModel
{
    Q_OBJECT
    Q_PROPERTY(double slideDuration READ slideDuration WRITE setSlideDuration NOTIFY slideDurationChanged)
    // A number of seconds, or undefined for no limit.
    Q_PROPERTY(QVariant maxVideoDuration READ maxVideoDurationValue WRITE setMaxVideoDurationValue NOTIFY
                   maxVideoDurationChanged)
    Q_PROPERTY(
        QString transitionRawValue READ transitionRawValue WRITE setTransitionRawValue NOTIFY transitionRawValueChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled WRITE setShuffleEnabled NOTIFY isShuffleEnabledChanged)
    Q_PROPERTY(
        QString repeatModeRawValue READ repeatModeRawValue WRITE setRepeatModeRawValue NOTIFY repeatModeRawValueChanged)
    Q_PROPERTY(bool kenBurnsEnabled READ kenBurnsEnabled WRITE setKenBurnsEnabled NOTIFY kenBurnsEnabledChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setMuted NOTIFY isMutedChanged)
    Q_PROPERTY(bool travelInfoEnabled READ travelInfoEnabled WRITE setTravelInfoEnabled NOTIFY travelInfoEnabledChanged)
    Q_PROPERTY(double travelInfoThresholdKm READ travelInfoThresholdKm WRITE setTravelInfoThresholdKm NOTIFY
                   travelInfoThresholdKmChanged)
    Q_PROPERTY(
        bool skipLivePhotoStill READ skipLivePhotoStill WRITE setSkipLivePhotoStill NOTIFY skipLivePhotoStillChanged)
    Q_PROPERTY(tavrino::Playlist *playlist READ playlist NOTIFY playlistChanged)

public:
    // Indexes into the attribute list of entityDescription(), so both must keep the same sequence.
    enum Attribute {
        SlideDuration,
        MaxVideoDuration,
        TransitionRawValue,
        IsShuffleEnabled,
        RepeatModeRawValue,
        KenBurnsEnabled,
        IsMuted,
        TravelInfoEnabled,
        TravelInfoThresholdKm,
        SkipLivePhotoStill,
    };

    // Writes every attribute with its default, so new settings are complete before a playlist
    // takes them.
    PlaylistSettings();

    static const EntityDescription &entityDescription();

    // The scalar getters rely on QVariant conversion, which yields 0 or false for an invalid value
    // instead of failing.
    double slideDuration() const { return value(SlideDuration).toDouble(); }
    void setSlideDuration(double seconds) { setValue(SlideDuration, seconds); }
    // Seconds, or nullopt for no limit.
    std::optional<double> maxVideoDuration() const;
    void setMaxVideoDuration(std::optional<double> seconds);
    QString transitionRawValue() const { return value(TransitionRawValue).toString(); }
    // Stores the text without checking it. An unknown word reads back unchanged here, while
    // transition() reports crossfade.
    void setTransitionRawValue(const QString &raw) { setValue(TransitionRawValue, raw); }
    bool isShuffleEnabled() const { return value(IsShuffleEnabled).toBool(); }
    void setShuffleEnabled(bool enabled) { setValue(IsShuffleEnabled, enabled); }
    QString repeatModeRawValue() const { return value(RepeatModeRawValue).toString(); }
    // Unchecked as well: after storing "one", this text stays "one" and repeatMode() gives off.
    void setRepeatModeRawValue(const QString &raw) { setValue(RepeatModeRawValue, raw); }
    bool kenBurnsEnabled() const { return value(KenBurnsEnabled).toBool(); }
    void setKenBurnsEnabled(bool enabled) { setValue(KenBurnsEnabled, enabled); }
    bool isMuted() const { return value(IsMuted).toBool(); }
    void setMuted(bool muted) { setValue(IsMuted, muted); }
    bool travelInfoEnabled() const { return value(TravelInfoEnabled).toBool(); }
    void setTravelInfoEnabled(bool enabled) { setValue(TravelInfoEnabled, enabled); }
    double travelInfoThresholdKm() const { return value(TravelInfoThresholdKm).toDouble(); }
    // Stored as given, with no range check in this setter.
    void setTravelInfoThresholdKm(double kilometres) { setValue(TravelInfoThresholdKm, kilometres); }
    bool skipLivePhotoStill() const { return value(SkipLivePhotoStill).toBool(); }
    void setSkipLivePhotoStill(bool skip) { setValue(SkipLivePhotoStill, skip); }

    // Crossfade for any text outside the four raw values; writing stores the raw value.
    SlideTransition transition() const;
    // Replaces the raw text, including one that transition() could not recognise.
    void setTransition(SlideTransition transition);
    // All only for exactly "all"; writing stores "all" or "none".
    RepeatMode repeatMode() const;
    void setRepeatMode(RepeatMode mode);

    // Found through the inverse relationship, not a stored field. There is no setter, so the link
    // is made from the playlist's side with setSettingsStorage().
    Playlist *playlist() const;

    // The QML form: an invalid variant reaches QML as undefined, meaning no limit.
    QVariant maxVideoDurationValue() const { return value(MaxVideoDuration); }
    void setMaxVideoDurationValue(const QVariant &seconds);

signals:
    // Property bindings in QML depend on these signals. The setters here do not emit them
    // directly; they only go through setValue().
    void slideDurationChanged();
    void maxVideoDurationChanged();
    void transitionRawValueChanged();
    void isShuffleEnabledChanged();
    void repeatModeRawValueChanged();
    void kenBurnsEnabledChanged();
    void isMutedChanged();
    void travelInfoEnabledChanged();
    void travelInfoThresholdKmChanged();
    void skipLivePhotoStillChanged();
    void playlistChanged();

private:
    // For createForRow, which makes objects for stored rows; it skips the default values written
    // by the public constructor.
    explicit PlaylistSettings(RowTag tag);
};

} // namespace tavrino
