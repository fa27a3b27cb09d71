// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/ShownVideoPlayers.h"

#include "platform/media/VideoItem.h"

namespace tavrino {

// Holds the players of the video and the clip on show and reports their failures and ends through
// the given reactions. Players come from make(), go on show through the setters and leave through
// drop(), which pauses and deletes them. The end observers are kept apart from the players and
// have to be removed separately. The generation passed in comes back unchanged with each report,
// so the receiver can tell which players it concerns.
ShownVideoPlayers::ShownVideoPlayers(Scheduler &scheduler, Factory factory, Reactions reactions, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_factory(std::move(factory)), m_reactions(std::move(reactions))
{
}

VideoPlayer *ShownVideoPlayers::make(std::shared_ptr<VideoItem> item, QSizeF referenceSize, quint64 generation)
{
    VideoPlayer *player = m_factory(std::move(item), this);
    player->setReferenceSize(referenceSize);
    connect(player, &VideoPlayer::failed, this, [this, generation, player = QPointer(player)] {
        if (player)
            m_reactions.failed(generation, player);
    });
    return player;
}

void ShownVideoPlayers::setVideo(VideoPlayer *player)
{
    if (m_video == player)
        return;
    // The earlier player is neither paused nor deleted here; dropVideo() does that.
    m_video = player;
    emit videoChanged();
}

void ShownVideoPlayers::setClip(VideoPlayer *player)
{
    if (m_clip == player)
        return;
    // Reset before the signal, so that whoever handles the change does not take the new clip for a
    // fading one.
    setClipFadesOut(false);
    m_clip = player;
    emit clipChanged();
}

void ShownVideoPlayers::dropVideo()
{
    drop(m_video, &ShownVideoPlayers::videoChanged);
}

void ShownVideoPlayers::dropClip()
{
    setClipFadesOut(false);
    drop(m_clip, &ShownVideoPlayers::clipChanged);
}

void ShownVideoPlayers::fadeOutClip()
{
    // Set before the clip is dropped, so it can be read while clipChanged is handled. It stays set
    // until another clip is set or dropClip() is called.
    setClipFadesOut(true);
    drop(m_clip, &ShownVideoPlayers::clipChanged);
}

void ShownVideoPlayers::setClipFadesOut(bool fades)
{
    if (m_clipFadesOut == fades)
        return;
    m_clipFadesOut = fades;
    emit clipFadesOutChanged();
}

void ShownVideoPlayers::stop()
{
    // Each observer goes before its player, so that dropping the player cannot set off an end
    // reaction.
    removeObserver(m_videoEndObserver);
    dropVideo();
    removeObserver(m_clipEndObserver);
    dropClip();
}

void ShownVideoPlayers::drop(QPointer<VideoPlayer> &field, void (ShownVideoPlayers::*changed)())
{
    VideoPlayer *player = field;
    if (!player)
        return;
    player->pause();
    // Cleared before the signal, so listeners already find no player, while the object itself
    // lives on until control returns to the event loop.
    field.clear();
    emit(this->*changed)();
    player->deleteLater();
}

void ShownVideoPlayers::observeVideoEnd(VideoPlayer *player, quint64 generation)
{
    observeEnd(m_videoEndObserver, player, generation, m_reactions.videoEnded);
}

void ShownVideoPlayers::observeClipEnd(VideoPlayer *player, quint64 generation)
{
    observeEnd(m_clipEndObserver, player, generation, m_reactions.clipEnded);
}

void ShownVideoPlayers::observeEnd(QMetaObject::Connection &observer, VideoPlayer *player, quint64 generation,
                                   const std::function<void(quint64)> &reaction)
{
    // Keeps one connection per observer; a second one would report the same end twice.
    removeObserver(observer);
    observer = connect(player, &VideoPlayer::ended, this, [this, generation, reaction] {
        // Left to the scheduler instead of called inside the player's own signal, as the reaction
        // may drop that player. Removing the observer does not take back a reaction already
        // scheduled.
        m_scheduler.singleShot(Duration::zero(), this, [generation, reaction] { reaction(generation); });
    });
}

void ShownVideoPlayers::stopObservingEnds()
{
    removeObserver(m_videoEndObserver);
    removeObserver(m_clipEndObserver);
}

void ShownVideoPlayers::stopObservingClipEnd()
{
    removeObserver(m_clipEndObserver);
}

void ShownVideoPlayers::setVolume(double volume)
{
    // Reaches only the players held now; one set later does not get this volume from here.
    if (m_video)
        m_video->setVolume(volume);
    if (m_clip)
        m_clip->setVolume(volume);
}

void ShownVideoPlayers::removeObserver(QMetaObject::Connection &observer)
{
    if (!observer)
        return;
    disconnect(observer);
    // Emptied so that a repeated removal returns early.
    observer = {};
}

} // namespace tavrino
