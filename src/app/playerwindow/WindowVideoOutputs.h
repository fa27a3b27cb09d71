// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QVideoSink;

namespace tavrino {

// The VideoOutputs of one window, each set up off the GUI thread and kept as long as the window.
//
// A VideoOutput's sink sets up a GL context of the media backend when the output joins a window,
// and lets go of it when the output leaves the window or goes. The backend makes that context on
// a thread of its own, on a connection of its own to the X server, and the thread that joins the
// output waits until it is made; letting go waits until that thread has ended. Should the display
// go while that thread talks to it, the thread stays in Xlib for good (DisplayConnectionLoss), and
// a GUI thread waiting for it could never save and end the process.
//
// So a new output gets the window's graphics on a thread of this object's before it joins the
// window, and an output no longer shown stays in the window, hidden, for the next video: during
// a show the GUI thread never waits for the backend's GL threads. They go with the window.
class WindowVideoOutputs : public QObject
{
    Q_OBJECT

public:
    // Made as a child of the window on first use, with outputs made by `engine`.
    static WindowVideoOutputs &of(QQuickWindow &window, QQmlEngine &engine);

    // Calls `ready` on the GUI thread with an output that joins the window without waiting, at
    // once when a spare one is there; nothing is called once `requester` has gone. The output
    // belongs to this object and shows no picture yet.
    void request(QObject &requester, std::function<void(QQuickItem &output)> ready);
    // Takes back an output from its requester and keeps it hidden in the window. Does nothing
    // when the window is going: the output then goes with it.
    void giveBack(QQuickItem &output);
    // The sink of one of the outputs.
    [[nodiscard]] static QVideoSink *sinkOf(const QQuickItem &output);

private:
    WindowVideoOutputs(QQuickWindow &window, QQmlEngine &engine);
    ~WindowVideoOutputs() override;

    struct Request
    {
        QPointer<QObject> requester;
        std::function<void(QQuickItem &)> ready;
    };

    void makeOutput();
    // One output more than asked for is set up ahead, for the next video.
    void keepOneReady();
    void setUp(QQuickItem &output);
    void handOut(QQuickItem &output);

    QQuickWindow &m_window;
    std::unique_ptr<QQmlComponent> m_component;
    QList<Request> m_waiting;
    QList<QPointer<QQuickItem>> m_spare;
    qsizetype m_underWay = 0;
    // Set on the render thread, read on the GUI thread.
    std::atomic<bool> m_stopped = false;
    // Declared last: destroyed first, so no set-up outlives the outputs it works on.
    QThreadPool m_setUp;
};

} // namespace tavrino
