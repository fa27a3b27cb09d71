// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlaybackNotifications.h"

#include "app/startup/AppLog.h"

#include <QJSEngine>

namespace tavrino {

// Turns a posted name into Qt signals on one shared object. post() checks the name, and for the
// stop notification also its payload, before it emits anything; it then emits the general posted()
// first and the name's own signal second. A refused post returns false, logs a warning and reaches
// no observer.
const QString PlaybackNotifications::slideshowTogglePlayPause = QStringLiteral("slideshowTogglePlayPause");
const QString PlaybackNotifications::slideshowNext = QStringLiteral("slideshowNext");
const QString PlaybackNotifications::slideshowPrevious = QStringLiteral("slideshowPrevious");
const QString PlaybackNotifications::slideshowClose = QStringLiteral("slideshowClose");
const QString PlaybackNotifications::slideshowDidStop = QStringLiteral("slideshowDidStop");
const QString PlaybackNotifications::lastMediaItemID = QStringLiteral("lastMediaItemID");

PlaybackNotifications &PlaybackNotifications::instance()
{
    // Created on first use and never deleted, so no destructor runs at exit while other static
    // objects are torn down.
    static PlaybackNotifications *bus = new PlaybackNotifications;
    return *bus;
}

PlaybackNotifications *PlaybackNotifications::create(QQmlEngine *, QJSEngine *)
{
    PlaybackNotifications *bus = &instance();
    // Without this the QML engine would take ownership of the singleton and delete it together
    // with the engine, leaving C++ users of instance() with a dangling reference.
    QJSEngine::setObjectOwnership(bus, QJSEngine::CppOwnership);
    return bus;
}

bool PlaybackNotifications::post(const QString &name, const QVariantMap &userInfo)
{
    if (name == slideshowDidStop) {
        // A missing key and a value that does not convert both yield a null id, so the one check
        // below covers them as well as an explicitly null id.
        const QUuid item = userInfo.value(lastMediaItemID).toUuid();
        if (item.isNull()) {
            qCWarning(lcApp) << "slideshowDidStop posted without" << lastMediaItemID;
            return false;
        }
        emit posted(name, userInfo);
        emit didStop(item);
        return true;
    }
    // Stays null when no name matches, which is how an unknown name is recognised below.
    void (PlaybackNotifications::*signal)() = nullptr;
    if (name == slideshowTogglePlayPause)
        signal = &PlaybackNotifications::togglePlayPauseRequested;
    else if (name == slideshowNext)
        signal = &PlaybackNotifications::nextRequested;
    else if (name == slideshowPrevious)
        signal = &PlaybackNotifications::previousRequested;
    else if (name == slideshowClose)
        signal = &PlaybackNotifications::closeRequested;
    if (!signal) {
        qCWarning(lcApp) << "Unknown playback notification" << name;
        return false;
    }
    // These four carry no payload: any userInfo passed in is dropped, and posted() hands on an
    // empty map.
    emit posted(name, {});
    emit(this->*signal)();
    return true;
}

void PlaybackNotifications::postDidStop(const QUuid &lastMediaItem)
{
    post(slideshowDidStop, {{lastMediaItemID, lastMediaItem}});
}

} // namespace tavrino
