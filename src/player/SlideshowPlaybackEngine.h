// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/RepeatMode.h"
#include "platform/media/PlaybackControl.h"
#include "platform/system/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tavrino {

class ModelContext;

// Decides what a player window shows next: the loaded playlist, the play order (by the items'
// `order`, or a random permutation of them), the repeat mode, the current item, whether the show
// runs, the one-shot slide timer of the item on screen and the video player of that item. It
// shows nothing itself: its owner hears of every current item through onItemChanged and of the
// end of a show without repeat through onPlaybackFinished, and loads and shows the item.
//
// It keeps no copy of the items: every step reads the playlist's items afresh, so edits made
// while a show runs are seen at the next step. Properties notify only when their value changes.
class SlideshowPlaybackEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::Playlist *currentPlaylist READ currentPlaylist NOTIFY currentPlaylistChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isShuffleEnabled READ isShuffleEnabled WRITE setShuffleEnabled NOTIFY isShuffleEnabledChanged)
    Q_PROPERTY(tavrino::RepeatMode repeatMode READ repeatMode WRITE setRepeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(tavrino::MediaItem *currentItem READ currentItem NOTIFY currentItemChanged)
    Q_PROPERTY(QList<int> shuffledIndices READ shuffledIndices NOTIFY shuffledIndicesChanged)
    Q_PROPERTY(int shufflePosition READ shufflePosition NOTIFY shufflePositionChanged)
    Q_PROPERTY(bool hasSlideTimer READ hasSlideTimer NOTIFY slideTimerChanged)
    Q_PROPERTY(tavrino::PlaybackControl *avPlayer READ avPlayer NOTIFY avPlayerChanged)
    Q_PROPERTY(bool lastNavigationWasForward READ lastNavigationWasForward NOTIFY lastNavigationWasForwardChanged)

public:
    // Returns a uniformly drawn number in [0, bound).
    using RandomSource = std::function<quint32(quint32 bound)>;
    using ItemCallback = std::function<void(MediaItem *item)>;
    using FinishCallback = std::function<void()>;

    struct Progress
    {
        int position = 0; // 1-based
        int total = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    // Without a random source the engine shuffles with the system's generator.
    explicit SlideshowPlaybackEngine(Scheduler &scheduler = Scheduler::system(), RandomSource random = {},
                                     QObject *parent = nullptr);
    ~SlideshowPlaybackEngine() override;

    Playlist *currentPlaylist() const { return m_currentPlaylist; }
    // Index into the playlist's items sorted by `order`.
    int currentIndex() const { return m_currentIndex; }
    bool isPlaying() const { return m_isPlaying; }
    bool isShuffleEnabled() const { return m_isShuffleEnabled; }
    // Only the flag: the shuffle control draws a new order itself when it switches shuffle on.
    void setShuffleEnabled(bool enabled);
    RepeatMode repeatMode() const { return m_repeatMode; }
    void setRepeatMode(RepeatMode mode);
    MediaItem *currentItem() const { return m_currentItem; }
    QList<int> shuffledIndices() const { return m_shuffledIndices; }
    // Index into shuffledIndices of the current item.
    int shufflePosition() const { return m_shufflePosition; }
    PlaybackControl *avPlayer() const { return m_avPlayer; }
    bool lastNavigationWasForward() const { return m_lastNavigationWasForward; }

    // The callbacks cannot be compared, so every assignment notifies.
    const ItemCallback &onItemChanged() const { return m_onItemChanged; }
    void setOnItemChanged(ItemCallback callback);
    const FinishCallback &onPlaybackFinished() const { return m_onPlaybackFinished; }
    void setOnPlaybackFinished(FinishCallback callback);

    // The timer that ends the current slide. It stays stored after it fired, until an operation
    // replaces or cancels it.
    bool hasSlideTimer() const { return m_slideTimer.has_value(); }
    ScheduledTimer slideTimer() const { return m_slideTimer.value_or(ScheduledTimer()); }
    // Stops the slide timer and forgets it; the owner does this while a panorama pans, whose
    // end moves on by itself.
    void cancelSlideTimer();

    // Takes over the playlist with its shuffle and repeat settings, makes the item at `startAt`
    // (clamped to the items) current and reports it. Does not start playing.
    void load(Playlist *playlist, int startAt);
    // The item load(playlist, startAt) makes current, before the show starts; null for none.
    [[nodiscard]] static MediaItem *openingItem(const Playlist &playlist, int startAt);
    void play();
    void pause();
    void next();
    void previous();
    // Makes the item at that index of the sorted items current; an index outside them does
    // nothing.
    void jump(int index);
    // Remembers the player of the item on screen and sets its volume from the mute setting.
    void attachPlayer(PlaybackControl *player);
    // Arms the one-shot timer that ends the current slide, by the current item's kind.
    void startSlideTimer();

    // The next `count` items in play order after the current one, for prefetching.
    QList<MediaItem *> upcomingItems(int count) const;
    std::optional<Progress> progress() const;
    // A new random order in which the current item keeps its place as current.
    void generateShuffleOrder();
    // Updates the single playback state row, or inserts one; leaves saving to the context.
    void savePlaybackState(ModelContext &context);

signals:
    void currentPlaylistChanged();
    void currentIndexChanged();
    void isPlayingChanged();
    void isShuffleEnabledChanged();
    void repeatModeChanged();
    void currentItemChanged();
    void shuffledIndicesChanged();
    void shufflePositionChanged();
    void onItemChangedChanged();
    void onPlaybackFinishedChanged();
    void slideTimerChanged();
    void avPlayerChanged();
    void lastNavigationWasForwardChanged();

private:
    QList<MediaItem *> sortedItems() const;
    int itemCount() const;

    void setCurrentPlaylist(Playlist *playlist);
    void setCurrentIndex(int index);
    void setPlaying(bool playing);
    void setCurrentItem(MediaItem *item);
    void setShuffledIndices(QList<int> indices);
    void setShufflePosition(int position);
    void setAvPlayer(PlaybackControl *player);
    void setLastNavigationWasForward(bool forward);
    void replaceSlideTimer(std::optional<ScheduledTimer> timer);

    // Sets currentItem from currentIndex and reports it.
    void updateCurrentItem();
    // Moves currentIndex (and shufflePosition) one step in play order.
    void advance(bool forward);
    void advanceShuffled(bool forward, int count);
    void finishPlayback();
    void step(bool forward);
    void slideTimerFired(quint64 generation, bool onlyWhilePlaying);

    Scheduler &m_scheduler;
    RandomSource m_random;

    QPointer<Playlist> m_currentPlaylist;
    int m_currentIndex = 0;
    bool m_isPlaying = false;
    bool m_isShuffleEnabled = false;
    RepeatMode m_repeatMode = RepeatMode::off;
    QPointer<MediaItem> m_currentItem;
    QList<int> m_shuffledIndices;
    int m_shufflePosition = 0;
    ItemCallback m_onItemChanged;
    FinishCallback m_onPlaybackFinished;
    std::optional<ScheduledTimer> m_slideTimer;
    QPointer<PlaybackControl> m_avPlayer;
    bool m_lastNavigationWasForward = true;

    // Counts the reports of a current item; a slide timer armed for an earlier report is stale.
    quint64 m_itemGeneration = 0;
};

} // namespace tavrino
