// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeVideoPlayer.h"

#include "platform/media/VideoItem.h"

using namespace Qt::StringLiterals;

namespace tavrino::test {

// Keeps a player's playing and ended state without any media, logging play, pause and volume calls
// as text for the test to read.
FakeVideoPlayer::FakeVideoPlayer(std::shared_ptr<VideoItem> item, QObject *parent)
    : VideoPlayer(parent), m_item(std::move(item))
{
}

FakeVideoPlayer::~FakeVideoPlayer() = default;

void FakeVideoPlayer::play()
{
    m_calls << u"play"_s;
    // After the end or a failure the call is still logged, but playing stays off.
    if (!m_over)
        m_playing = true;
}

void FakeVideoPlayer::pause()
{
    m_calls << u"pause"_s;
    m_playing = false;
}

void FakeVideoPlayer::setVolume(double volume)
{
    m_calls << u"volume %1"_s.arg(volume);
    m_volume = volume;
}

void FakeVideoPlayer::setReferenceSize(QSizeF size)
{
    m_referenceSize = size;
}

void FakeVideoPlayer::clearForwardPlaybackEndTime()
{
    m_endTimeCleared = true;
    if (m_item)
        m_item->setForwardPlaybackEndTime(std::nullopt);
}

void FakeVideoPlayer::finish()
{
    if (m_over || !m_playing)
        return;
    // Both flags change before the signal goes out, so a slot that calls play() at once cannot
    // restart the clip.
    m_over = true;
    m_playing = false;
    emit ended();
}

void FakeVideoPlayer::fail()
{
    if (m_over)
        return;
    m_over = true;
    m_playing = false;
    emit failed();
}

} // namespace tavrino::test
