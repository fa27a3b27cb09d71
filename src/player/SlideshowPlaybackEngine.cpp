// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideshowPlaybackEngine.h"

#include "model/PlaybackState.h"
#include "model/PlaylistSettings.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Observable.h"
#include "player/motion/MotionTiming.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tavrino {

namespace {

// Stored settings are outside input, and a timer interval is converted to whole nanoseconds and
// then to QTimer's int milliseconds: anything longer than about 23 days is cut to that, which
// for a slide means the same as never.
constexpr double longestSlideSeconds = 2.0e6;

// How long the current item's slide lasts, or none when the end of its clip moves on instead.
std::optional<double> slideSeconds(MediaKind kind, const PlaylistSettings &settings)
{
    // Gives seconds that startSlideTimer still caps. With a slide duration of 6 s a photo gets 6
    // and a panorama 12; a video gets its limit, not the slide duration.
    switch (kind) {
    case MediaKind::photo:
        return usableSlideDuration(settings.slideDuration());
    case MediaKind::livePhoto:
        if (settings.skipLivePhotoStill())
            return std::nullopt;
        return usableSlideDuration(settings.slideDuration());
    case MediaKind::panorama:
        return 2 * usableSlideDuration(settings.slideDuration());
    case MediaKind::video: {
        // An infinite limit is no limit.
        const std::optional<double> limit = settings.maxVideoDuration();
        // Zero and negative limits count as no limit too, so they cannot end a video the moment it
        // starts.
        if (!limit || !std::isfinite(*limit) || !(*limit > 0))
            return std::nullopt;
        return *limit;
    }
    }
    // Reached only by a value that matches none of the cases; such an item gets no timer.
    return std::nullopt;
}

quint32 systemRandom(quint32 bound)
{
    // The result lies from 0 to bound - 1, the range the shuffle below relies on.
    return QRandomGenerator::global()->bounded(bound);
}

} // namespace

// Keeps the place in a playlist and decides what comes next. Steps and jumps move m_currentIndex,
// then updateCurrentItem resolves it to an item and reports it through the item callback; whoever
// shows the item calls attachPlayer and startSlideTimer in return. A random source passed in must
// return values below its bound; an empty one is replaced by the system's.
SlideshowPlaybackEngine::SlideshowPlaybackEngine(Scheduler &scheduler, RandomSource random, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_random(random ? std::move(random) : RandomSource(systemRandom))
{
}

// A pending slide timer is bound to the engine as its context, so it dies with it; the player
// is only referred to, and its owner has paused it already.
SlideshowPlaybackEngine::~SlideshowPlaybackEngine() = default;

void SlideshowPlaybackEngine::setShuffleEnabled(bool enabled)
{
    setIfChanged(this, m_isShuffleEnabled, enabled, &SlideshowPlaybackEngine::isShuffleEnabledChanged);
}

void SlideshowPlaybackEngine::setRepeatMode(RepeatMode mode)
{
    setIfChanged(this, m_repeatMode, mode, &SlideshowPlaybackEngine::repeatModeChanged);
}

void SlideshowPlaybackEngine::setOnItemChanged(ItemCallback callback)
{
    // Function objects cannot be compared, so each assignment is announced, even of the same
    // callback.
    m_onItemChanged = std::move(callback);
    emit onItemChangedChanged();
}

void SlideshowPlaybackEngine::setOnPlaybackFinished(FinishCallback callback)
{
    m_onPlaybackFinished = std::move(callback);
    emit onPlaybackFinishedChanged();
}

void SlideshowPlaybackEngine::cancelSlideTimer()
{
    replaceSlideTimer(std::nullopt);
}

void SlideshowPlaybackEngine::setCurrentPlaylist(Playlist *playlist)
{
    setIfChanged(this, m_currentPlaylist, playlist, &SlideshowPlaybackEngine::currentPlaylistChanged);
}

void SlideshowPlaybackEngine::setCurrentIndex(int index)
{
    setIfChanged(this, m_currentIndex, index, &SlideshowPlaybackEngine::currentIndexChanged);
}

void SlideshowPlaybackEngine::setPlaying(bool playing)
{
    setIfChanged(this, m_isPlaying, playing, &SlideshowPlaybackEngine::isPlayingChanged);
}

void SlideshowPlaybackEngine::setCurrentItem(MediaItem *item)
{
    setIfChanged(this, m_currentItem, item, &SlideshowPlaybackEngine::currentItemChanged);
}

void SlideshowPlaybackEngine::setShuffledIndices(QList<int> indices)
{
    setIfChanged(this, m_shuffledIndices, std::move(indices), &SlideshowPlaybackEngine::shuffledIndicesChanged);
}

void SlideshowPlaybackEngine::setShufflePosition(int position)
{
    setIfChanged(this, m_shufflePosition, position, &SlideshowPlaybackEngine::shufflePositionChanged);
}

void SlideshowPlaybackEngine::setAvPlayer(PlaybackControl *player)
{
    setIfChanged(this, m_avPlayer, player, &SlideshowPlaybackEngine::avPlayerChanged);
}

void SlideshowPlaybackEngine::setLastNavigationWasForward(bool forward)
{
    setIfChanged(this, m_lastNavigationWasForward, forward, &SlideshowPlaybackEngine::lastNavigationWasForwardChanged);
}

void SlideshowPlaybackEngine::replaceSlideTimer(std::optional<ScheduledTimer> timer)
{
    // Noted before the slot is overwritten. A timer that has fired still fills the slot until it
    // is replaced, so clearing it counts as a change.
    const bool hadTimer = m_slideTimer.has_value();
    if (m_slideTimer)
        m_slideTimer->cancel();
    m_slideTimer = std::move(timer);
    // Every new timer is a different object; clearing an empty slot changes nothing.
    if (hadTimer || m_slideTimer)
        emit slideTimerChanged();
}

QList<MediaItem *> SlideshowPlaybackEngine::sortedItems() const
{
    // m_currentIndex and the entries of the shuffled order are positions in this sorted list.
    return m_currentPlaylist ? m_currentPlaylist->itemsByOrder() : QList<MediaItem *>();
}

MediaItem *SlideshowPlaybackEngine::openingItem(const Playlist &playlist, int startAt)
{
    const QList<MediaItem *> items = playlist.itemsByOrder();
    // The empty list is answered first, since clamp needs an upper bound that is not below the
    // lower one. In a list of 4, a start at 9 gives item 3 and a start at -2 gives item 0.
    return items.isEmpty() ? nullptr : items[std::clamp(startAt, 0, int(items.size()) - 1)];
}

int SlideshowPlaybackEngine::itemCount() const
{
    return m_currentPlaylist ? int(m_currentPlaylist->items().size()) : 0;
}

void SlideshowPlaybackEngine::load(Playlist *playlist, int startAt)
{
    setCurrentPlaylist(playlist);
    const int count = itemCount();
    // The inner maximum keeps the index at 0 for an empty playlist. With 5 items a start at 7
    // becomes 4.
    setCurrentIndex(std::min(std::max(startAt, 0), std::max(count - 1, 0)));
    if (m_currentPlaylist) {
        PlaylistSettings *settings = m_currentPlaylist->settings();
        setShuffleEnabled(settings->isShuffleEnabled());
        setRepeatMode(settings->repeatMode());
        // Needs the index set above, because the new order looks up where the current item landed.
        // With shuffle off an older order may stay behind, which no one reads until shuffle is on.
        if (m_isShuffleEnabled)
            generateShuffleOrder();
    }
    updateCurrentItem();
}

void SlideshowPlaybackEngine::updateCurrentItem()
{
    // Goes up even when the same item comes again, as with a single repeated item, so that a timer
    // from its last showing is stale.
    ++m_itemGeneration;
    // Without a playlist the callback is not run; an empty playlist does report a null item.
    if (!m_currentPlaylist) {
        setCurrentItem(nullptr);
        return;
    }
    const QList<MediaItem *> items = sortedItems();
    if (items.isEmpty()) {
        setCurrentIndex(0);
        setCurrentItem(nullptr);
    } else {
        // The playlist may have shrunk since the index was set: index 6 in a list of now 4 becomes
        // 3.
        setCurrentIndex(std::clamp(m_currentIndex, 0, int(items.size()) - 1));
        setCurrentItem(items[m_currentIndex]);
    }
    // A copy, so that the callback may replace itself while it runs.
    const ItemCallback callback = m_onItemChanged;
    if (callback)
        callback(m_currentItem);
}

void SlideshowPlaybackEngine::generateShuffleOrder()
{
    const int count = itemCount();
    if (count == 0) {
        setShuffledIndices({});
        setShufflePosition(0);
        return;
    }
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Fisher-Yates from the back: each place swaps with itself or one before it. For 4 items a
    // first draw of 1 turns 0, 1, 2, 3 into 0, 3, 2, 1, and the last place is then settled.
    for (int i = count - 1; i > 0; --i) {
        const int j = int(m_random(quint32(i + 1)));
        std::swap(order[i], order[j]);
    }
    setShuffledIndices(std::move(order));
    // Keeps the item on screen and moves only the position. In the order 2, 0, 3, 1 with item 3
    // current, the position becomes 2.
    const int position = int(m_shuffledIndices.indexOf(m_currentIndex));
    // The current index lies outside the list, so the show takes the first entry of the new order
    // instead.
    if (position < 0) {
        setShufflePosition(0);
        setCurrentIndex(m_shuffledIndices.first());
    } else {
        setShufflePosition(position);
    }
}

void SlideshowPlaybackEngine::finishPlayback()
{
    // Set before the callback runs, so it already finds the show stopped. Afterwards step still
    // goes on to updateCurrentItem, which reports the item once more.
    setPlaying(false);
    const FinishCallback callback = m_onPlaybackFinished;
    if (callback)
        callback();
}

void SlideshowPlaybackEngine::advance(bool forward)
{
    const int count = itemCount();
    if (count == 0)
        return;
    if (m_isShuffleEnabled) {
        advanceShuffled(forward, count);
        return;
    }
    if (forward) {
        // With 3 items and index 2, a step forward goes to 0 when all repeat; otherwise it stays
        // at 2 and the show finishes. Stepping back from 0 goes to 2 or stays at 0, and never
        // finishes the show.
        if (m_currentIndex + 1 < count) {
            setCurrentIndex(m_currentIndex + 1);
        } else if (m_repeatMode == RepeatMode::all) {
            setCurrentIndex(0);
        } else {
            setCurrentIndex(count - 1);
            finishPlayback();
        }
    } else {
        if (m_currentIndex - 1 >= 0)
            setCurrentIndex(m_currentIndex - 1);
        else
            setCurrentIndex(m_repeatMode == RepeatMode::all ? count - 1 : 0);
    }
}

void SlideshowPlaybackEngine::advanceShuffled(bool forward, int count)
{
    // Items were added or removed since the order was drawn.
    if (m_shuffledIndices.size() != count)
        generateShuffleOrder();
    // At least 1, because advance has returned for an empty playlist and the order now has as many
    // entries as items. That keeps the clamps and the lookup below in range.
    const int length = int(m_shuffledIndices.size());
    setShufflePosition(std::clamp(m_shufflePosition, 0, length - 1));
    if (forward) {
        if (m_shufflePosition + 1 < length) {
            setShufflePosition(m_shufflePosition + 1);
        } else if (m_repeatMode == RepeatMode::all) {
            // A new order begins with its first entry, which may be the item just shown.
            generateShuffleOrder();
            // Overrides the position that generateShuffleOrder gave the current item, or the new
            // round would begin in the middle of its order.
            setShufflePosition(0);
        } else {
            setShufflePosition(length - 1);
            finishPlayback();
            // Leaves m_currentIndex as it is, so the last item stays on screen.
            return;
        }
    } else {
        // The shuffled order never wraps backward.
        setShufflePosition(std::max(m_shufflePosition - 1, 0));
    }
    setShufflePosition(std::clamp(m_shufflePosition, 0, length - 1));
    // The position walks the order and the index follows: in the order 2, 0, 3, 1 a step from
    // position 1 to 2 selects item 3.
    setCurrentIndex(m_shuffledIndices[m_shufflePosition]);
}

void SlideshowPlaybackEngine::step(bool forward)
{
    // The old timer and player are silenced and the direction is set before updateCurrentItem,
    // because its callback may already prepare the next item and read these.
    cancelSlideTimer();
    if (m_avPlayer)
        m_avPlayer->pause();
    setLastNavigationWasForward(forward);
    advance(forward);
    updateCurrentItem();
}

void SlideshowPlaybackEngine::next()
{
    step(true);
}

void SlideshowPlaybackEngine::previous()
{
    step(false);
}

void SlideshowPlaybackEngine::jump(int index)
{
    // An index out of range is ignored before the timer is touched, so the current slide runs on.
    if (!m_currentPlaylist || index < 0 || index >= itemCount())
        return;
    cancelSlideTimer();
    setCurrentIndex(index);
    // The shuffled order goes on from the jumped-to item, not from where the show was before.
    if (m_isShuffleEnabled) {
        const int position = int(m_shuffledIndices.indexOf(index));
        // An item added after the order was drawn is not in it, and the position stays. The next
        // step sees the differing sizes and draws a new order.
        if (position >= 0)
            setShufflePosition(position);
    }
    updateCurrentItem();
}

void SlideshowPlaybackEngine::play()
{
    if (itemCount() == 0)
        return;
    setPlaying(true);
    // Only a video is started from here, and no slide timer is armed; a Live Photo's clip and the
    // timer are left to the caller.
    if (m_avPlayer && m_currentItem && m_currentItem->kind() == MediaKind::video)
        m_avPlayer->play();
}

void SlideshowPlaybackEngine::pause()
{
    setPlaying(false);
    // The timer is dropped, not held: the next startSlideTimer gives the item its full time again.
    cancelSlideTimer();
    if (m_avPlayer)
        m_avPlayer->pause();
}

void SlideshowPlaybackEngine::attachPlayer(PlaybackControl *player)
{
    setAvPlayer(player);
    // The mute setting is read at this moment only; passing null detaches the player and sets no
    // volume.
    if (m_avPlayer && m_currentPlaylist)
        m_avPlayer->setVolume(m_currentPlaylist->settings()->isMuted() ? 0.0 : 1.0);
}

void SlideshowPlaybackEngine::startSlideTimer()
{
    if (!m_currentItem || !m_currentPlaylist)
        return;
    const MediaKind kind = m_currentItem->kind();
    const std::optional<double> interval = slideSeconds(kind, *m_currentPlaylist->settings());
    // Without a timer an older one stays scheduled; it belongs to this item or is stale.
    if (!interval)
        return;
    const quint64 generation = m_itemGeneration;
    // A video's limit that runs out while paused is ignored. For the other kinds a timer moves on
    // regardless, so pause has to cancel it.
    const bool onlyWhilePlaying = kind == MediaKind::video;
    // Replacing the old timer keeps at most one pending. An interval of 3 million seconds is cut
    // to 2 million here.
    replaceSlideTimer(m_scheduler.singleShot(
        seconds(std::min(*interval, longestSlideSeconds)), this,
        [this, generation, onlyWhilePlaying] { slideTimerFired(generation, onlyWhilePlaying); }));
}

void SlideshowPlaybackEngine::slideTimerFired(quint64 generation, bool onlyWhilePlaying)
{
    // A timer armed for an earlier item must not move the show on a second time.
    if (generation != m_itemGeneration)
        return;
    if (onlyWhilePlaying && !m_isPlaying)
        return;
    // The step also clears the slot of the timer that has just fired.
    next();
}

QList<MediaItem *> SlideshowPlaybackEngine::upcomingItems(int count) const
{
    const QList<MediaItem *> items = sortedItems();
    const int itemTotal = int(items.size());
    if (itemTotal == 0 || count <= 0)
        return {};
    const bool repeats = m_repeatMode == RepeatMode::all;
    QList<MediaItem *> upcoming;
    for (int i = 1; i <= count; ++i) {
        // With 5 items at index 3 and a count of 3, this gives item 4 alone, or 4, 0, 1 when all
        // repeat. The modulo may wrap more than once, so a short list can name the same item
        // twice.
        if (!m_isShuffleEnabled) {
            const int index = m_currentIndex + i;
            if (index < itemTotal)
                upcoming.append(items[index]);
            else if (repeats)
                upcoming.append(items[index % itemTotal]);
            continue;
        }
        // After the wrap the list follows the current order, although the step past the end
        // draws a new one.
        const int length = int(m_shuffledIndices.size());
        int position = m_shufflePosition + i;
        if (position >= length) {
            if (!repeats)
                continue;
            // Wraps only once: in the order 2, 0, 1 from position 2, the next is 3 - 3 = 0, item
            // 2. Anything beyond a second round is left out, as is everything when no order was
            // drawn.
            position -= length;
            if (position >= length)
                continue;
        }
        const int index = m_shuffledIndices[position];
        // The order may be older than the list, so entries past its end are skipped.
        if (index >= 0 && index < itemTotal)
            upcoming.append(items[index]);
    }
    return upcoming;
}

std::optional<SlideshowPlaybackEngine::Progress> SlideshowPlaybackEngine::progress() const
{
    const int count = itemCount();
    if (count == 0 || !m_currentItem)
        return std::nullopt;
    const int position = m_isShuffleEnabled ? m_shufflePosition : m_currentIndex;
    // Counts from 1 and, when shuffled, along the shuffled order: position 0 of 12 reads as 1 of
    // 12. The clamp covers a list that has shrunk since the last step.
    return Progress{std::clamp(position, 0, count - 1) + 1, count};
}

void SlideshowPlaybackEngine::savePlaybackState(ModelContext &context)
{
    const QList<PlaybackState *> rows = context.fetch<PlaybackState>();
    // One row holds the state: the first is updated in place, and a new one is inserted only after
    // its fields are filled.
    PlaybackState *state = rows.isEmpty() ? new PlaybackState : rows.first();
    state->setPlaylistId(m_currentPlaylist ? std::optional(m_currentPlaylist->id()) : std::nullopt);
    // The place in the sorted list, not in the shuffled order, which is not stored; load draws a
    // new order around it.
    state->setCurrentIndex(m_currentIndex);
    state->setPlaying(m_isPlaying);
    state->setShuffleEnabled(m_isShuffleEnabled);
    state->setRepeatModeRawValue(toRawValue(m_repeatMode));
    if (rows.isEmpty())
        context.insert(state);
}

} // namespace tavrino
