// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoPlayer.h"
#include "platform/system/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

namespace tavrino {

class VideoItem;

// The players of the video and of the Live Photo clip on screen, with the watches on their end
// and failure. Every watch carries the generation of the item it was set for and reports it on
// a later turn; whoever reacts decides whether that item is still the one shown.
class ShownVideoPlayers : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<VideoPlayer *(std::shared_ptr<VideoItem> item, QObject *parent)>;

    struct Reactions
    {
        std::function<void(quint64 generation)> videoEnded;
        std::function<void(quint64 generation)> clipEnded;
        std::function<void(quint64 generation, VideoPlayer *player)> failed;
    };

    ShownVideoPlayers(Scheduler &scheduler, Factory factory, Reactions reactions, QObject *parent);

    [[nodiscard]] VideoPlayer *video() const { return m_video; }
    [[nodiscard]] VideoPlayer *clip() const { return m_clip; }
    [[nodiscard]] bool isObservingVideoEnd() const { return bool(m_videoEndObserver); }
    [[nodiscard]] bool isObservingClipEnd() const { return bool(m_clipEndObserver); }
    // Whether the clip went last by fading out over its still; any other change of the clip
    // shows at once.
    [[nodiscard]] bool clipFadesOut() const { return m_clipFadesOut; }

    // A player of `item` owned here, whose failure is reported with `generation`.
    [[nodiscard]] VideoPlayer *make(std::shared_ptr<VideoItem> item, QSizeF referenceSize, quint64 generation);
    void setVideo(VideoPlayer *player);
    void setClip(VideoPlayer *player);
    // Pauses the player at once and deletes it on a later turn.
    void dropVideo();
    void dropClip();
    // Drops the clip so that it fades out over its still.
    void fadeOutClip();
    // Drops both players and their end watches.
    void stop();
    void observeVideoEnd(VideoPlayer *player, quint64 generation);
    void observeClipEnd(VideoPlayer *player, quint64 generation);
    void stopObservingEnds();
    void stopObservingClipEnd();
    void setVolume(double volume);

signals:
    void videoChanged();
    // Comes before the clip change it describes.
    void clipFadesOutChanged();
    void clipChanged();

private:
    void drop(QPointer<VideoPlayer> &field, void (ShownVideoPlayers::*changed)());
    void setClipFadesOut(bool fades);
    void observeEnd(QMetaObject::Connection &observer, VideoPlayer *player, quint64 generation,
                    const std::function<void(quint64)> &reaction);
    static void removeObserver(QMetaObject::Connection &observer);

    Scheduler &m_scheduler;
    Factory m_factory;
    Reactions m_reactions;
    QPointer<VideoPlayer> m_video;
    QPointer<VideoPlayer> m_clip;
    QMetaObject::Connection m_videoEndObserver;
    QMetaObject::Connection m_clipEndObserver;
    bool m_clipFadesOut = false;
};

} // namespace tavrino
