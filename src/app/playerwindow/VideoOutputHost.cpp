// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/VideoOutputHost.h"

#include "app/playerwindow/WindowVideoOutputs.h"
#include "platform/media/VideoPlayback.h"

#include <QMetaProperty>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tavrino {

// Borrows a video output from the window's WindowVideoOutputs and connects it to the current
// player. Entering a window requests an output, attach() makes it fill this item, and link() hands
// its sink to the player; giveBack() undoes this. Player and output may arrive in either order, so
// link() runs on the arrival of each and copes with the other missing.
VideoOutputHost::VideoOutputHost(QQuickItem *parent) : QQuickItem(parent) {}

VideoOutputHost::~VideoOutputHost()
{
    giveBack();
}

void VideoOutputHost::setPlayer(VideoPlayer *player)
{
    if (m_player == player)
        return;
    // Has to come before m_player changes, as unlink() takes the sink from the player stored
    // there.
    unlink();
    m_player = player;
    link();
    emit playerChanged();
}

QRectF VideoOutputHost::contentRect() const
{
    return m_output ? m_output->property("contentRect").toRectF() : QRectF();
}

void VideoOutputHost::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Leaving a scene reports a null window. A set m_outputs means this item has already asked, so
    // it does not queue a second request.
    if (change != ItemSceneChange || !value.window || m_outputs)
        return;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    // Stored before the request because a spare output calls attach() at once, and attach() turns
    // the output away while m_outputs is null.
    m_outputs = &WindowVideoOutputs::of(*value.window, *engine);
    m_outputs->request(*this, [this](QQuickItem &output) { attach(output); });
}

void VideoOutputHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_output)
        m_output->setSize(newGeometry.size());
}

void VideoOutputHost::releaseResources()
{
    // Needs m_outputs to return the output, so the pointer is cleared only afterwards; clearing it
    // lets the next window be asked.
    giveBack();
    m_outputs = nullptr;
    QQuickItem::releaseResources();
}

void VideoOutputHost::attach(QQuickItem &output)
{
    // Gone from the window meanwhile: the output must not follow it out.
    if (!m_outputs || !window()) {
        if (auto *outputs = qobject_cast<WindowVideoOutputs *>(output.parent()))
            outputs->giveBack(output);
        return;
    }
    m_output = &output;
    output.setParentItem(this);
    output.setPosition({0, 0});
    output.setSize(size());
    output.setVisible(true);
    // The output is known here only as a QQuickItem, so its change signal is looked up by property
    // name at run time.
    const QMetaProperty rect = output.metaObject()->property(output.metaObject()->indexOfProperty("contentRect"));
    m_contentRectConnection = connect(&output, rect.notifySignal(), this,
                                      QMetaMethod::fromSignal(&VideoOutputHost::contentRectChanged));
    updateOrientation();
    link();
    emit contentRectChanged();
}

void VideoOutputHost::giveBack()
{
    if (!m_output)
        return;
    // Runs while m_output is still set, since unlink() finds the sink through it.
    unlink();
    disconnect(m_contentRectConnection);
    QQuickItem *output = m_output;
    m_output = nullptr;
    if (m_outputs)
        m_outputs->giveBack(*output);
    emit contentRectChanged();
}

void VideoOutputHost::link()
{
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    if (!playback)
        return;
    if (QVideoSink *sink = outputSink())
        playback->setVideoSink(sink);
    m_orientationConnection = connect(playback, &VideoPlayback::orientationChanged, this,
                                      &VideoOutputHost::updateOrientation);
    updateOrientation();
}

void VideoOutputHost::unlink()
{
    disconnect(m_orientationConnection);
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    QVideoSink *sink = outputSink();
    // A player that has meanwhile been given another sink keeps it.
    if (playback && sink && playback->videoSink() == sink)
        playback->setVideoSink(nullptr);
}

QVideoSink *VideoOutputHost::outputSink() const
{
    return m_output ? WindowVideoOutputs::sinkOf(*m_output) : nullptr;
}

void VideoOutputHost::updateOrientation()
{
    auto *playback = qobject_cast<VideoPlayback *>(m_player.data());
    if (m_output)
        m_output->setProperty("orientation", playback ? playback->orientation() : 0);
}

} // namespace tavrino
