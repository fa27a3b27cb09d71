// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/VideoPlayer.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QVideoSink;

namespace tavrino {

class WindowVideoOutputs;

// Shows a player's clip: a VideoOutput of the window's (WindowVideoOutputs) fills this item and
// shows the clip fitted whole, with the quarter turn the clip needs. The output comes once the
// window has one set up, usually long before the clip's first frame; until then, and for players
// that render nowhere (test fakes), nothing is shown.
class VideoOutputHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::VideoPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Where the picture is drawn, in this item's coordinates; empty without an output.
    Q_PROPERTY(QRectF contentRect READ contentRect NOTIFY contentRectChanged)

public:
    explicit VideoOutputHost(QQuickItem *parent = nullptr);
    ~VideoOutputHost() override;

    VideoPlayer *player() const { return m_player; }
    void setPlayer(VideoPlayer *player);
    [[nodiscard]] QRectF contentRect() const;

signals:
    void playerChanged();
    void contentRectChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    // Before this item leaves its window: the output stays there.
    void releaseResources() override;

private:
    void attach(QQuickItem &output);
    void giveBack();
    void link();
    void unlink();
    void updateOrientation();
    QVideoSink *outputSink() const;

    QPointer<VideoPlayer> m_player;
    QPointer<QQuickItem> m_output;
    QPointer<WindowVideoOutputs> m_outputs;
    QMetaObject::Connection m_orientationConnection;
    QMetaObject::Connection m_contentRectConnection;
};

} // namespace tavrino
