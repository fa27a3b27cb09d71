// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoPlayer.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// Hands a VideoOutput's sink to the player it shows and tells the output the quarter turn the
// clip needs. Players that render nowhere (test fakes) are shown as nothing.
class VideoOutputLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::VideoPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // Clockwise degrees for VideoOutput.orientation.
    Q_PROPERTY(int orientation READ orientation NOTIFY orientationChanged)

public:
    explicit VideoOutputLink(QObject *parent = nullptr);
    ~VideoOutputLink() override;

    VideoPlayer *player() const { return m_player; }
    void setPlayer(VideoPlayer *player);
    QVideoSink *videoSink() const { return m_sink; }
    void setVideoSink(QVideoSink *sink);
    int orientation() const { return m_orientation; }

signals:
    void playerChanged();
    void videoSinkChanged();
    void orientationChanged();

private:
    void connectPlayer();
    void detach();
    void updateOrientation();

    QPointer<VideoPlayer> m_player;
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_orientationConnection;
    int m_orientation = 0;
};

} // namespace tavrino
