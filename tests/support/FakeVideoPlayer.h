// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoPlayer.h"

#include <QStringList>

#include <memory>

namespace tavrino {
class VideoItem;
}

namespace tavrino::test {

// A player that plays nothing: it records what it was told, and the test ends or fails the clip.
// Like the real player it ends at most once, never after a failure, and plays no more after
// either.
class FakeVideoPlayer final : public VideoPlayer
{
    Q_OBJECT

public:
    explicit FakeVideoPlayer(std::shared_ptr<VideoItem> item, QObject *parent = nullptr);
    ~FakeVideoPlayer() override;

    void play() override;
    void pause() override;
    void setVolume(double volume) override;
    void setReferenceSize(QSizeF size) override;
    void clearForwardPlaybackEndTime() override;
    [[nodiscard]] double volume() const override { return m_volume; }

    // The clip reaches its end (or its end time) while playing.
    void finish();
    // The backend cannot play the clip.
    void fail();

    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] QSizeF referenceSize() const { return m_referenceSize; }
    [[nodiscard]] bool endTimeCleared() const { return m_endTimeCleared; }
    [[nodiscard]] const std::shared_ptr<VideoItem> &item() const { return m_item; }
    [[nodiscard]] const QStringList &calls() const { return m_calls; }

private:
    std::shared_ptr<VideoItem> m_item;
    QStringList m_calls;
    bool m_playing = false;
    bool m_over = false;
    bool m_endTimeCleared = false;
    double m_volume = 1.0;
    QSizeF m_referenceSize;
};

} // namespace tavrino::test
