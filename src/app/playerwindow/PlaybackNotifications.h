// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavrino {

// The application-wide bus of the five playback notifications. Players, editors and the menu do
// not know one another: posters call post(), observers connect to the signal of the name they
// care about (or to posted()). Posts carry no sender, so every observer sees every post.
class PlaybackNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static const QString slideshowTogglePlayPause;
    static const QString slideshowNext;
    static const QString slideshowPrevious;
    static const QString slideshowClose;
    static const QString slideshowDidStop;
    // The user-info key of slideshowDidStop: the id of the item the player was showing.
    static const QString lastMediaItemID;

    static PlaybackNotifications &instance();
    static PlaybackNotifications *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // Posts one of the five names; an unknown name is refused and logged. slideshowDidStop needs
    // a lastMediaItemID entry and is refused without one.
    Q_INVOKABLE bool post(const QString &name, const QVariantMap &userInfo = {});
    void postDidStop(const QUuid &lastMediaItem);

signals:
    void posted(const QString &name, const QVariantMap &userInfo);
    void togglePlayPauseRequested();
    void nextRequested();
    void previousRequested();
    void closeRequested();
    void didStop(const QUuid &lastMediaItemID);

private:
    PlaybackNotifications() = default;
};

} // namespace tavrino
