// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>

class QQuickWindow;
struct _XDisplay;

namespace tavrino {

// The end of the process when its X server goes away (killed, or the session ends).
//
// Left alone, Qt's X11 platform ends the process with exit(1) on the GUI thread once it finds the
// connection broken, and Xlib does the same on whichever thread meets the broken connection first,
// often a window's render thread: two threads tear the statics down while render and pool threads
// still run, and the state of an open show is lost.
//
// Here only the GUI thread ends the process, after saving. Any other thread that meets the broken
// connection in Xlib stays there: going on would hand the OpenGL driver replies that never came.
// So the GUI thread must never wait for a render thread that talks to the X server. Qt Quick's
// threaded render loop makes it wait for the window's render thread at every frame's sync, so each
// guarded window holds its GUI side back from asking for the next sync while its render thread is
// still inside a frame (where it draws and presents); waiting there, the GUI thread learns of a
// loss at once. During a sync itself the render thread does not talk to the X server. Nor may the
// GUI thread wait for the media backend's GL threads, which talk to the X server on connections
// of their own: a window's video outputs are set up and kept so that it never does.
class DisplayConnectionLoss : public QObject
{
    Q_OBJECT

public:
    static DisplayConnectionLoss &instance();

    // Does nothing off X11. Call once on the GUI thread, after the QGuiApplication exists.
    void watch();

    // Keeps the GUI thread of a watched process from waiting for this window's render thread while
    // it talks to the X server. Does nothing unless watching.
    void guard(QQuickWindow &window);

    // From a receiver of `lastSave` whose save failed: the process then ends with status 1, as a
    // failed save on quitting does.
    void lastSaveFailed() { m_exitStatus = 1; }

signals:
    // Both on the GUI thread, once, when the display has gone; the event loop does not run again
    // and the process ends right after. `lost`: put what must outlast the process into the store's
    // context. `lastSave`: write the store and let go of it.
    void lost();
    void lastSave();

private:
    DisplayConnectionLoss() = default;

    // Xlib's handler of a broken connection, on the thread that met it.
    static int endOrStay(_XDisplay *display);
    // Qt's X11 platform reports the broken connection with a warning on the GUI thread, and
    // calls exit() right after.
    static void endBeforeQtDoes(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static bool onGuiThread();

    enum class Reporter { log, qtMessageHandler };

    // From any thread: wakes the GUI thread wherever it waits for the end.
    void markLost();
    // On the GUI thread: saves and ends the process.
    [[noreturn]] void end(Reporter reporter = Reporter::log);
    // On any other thread: waits for the GUI thread to end the process. Should that thread not get
    // to it (it waits for this one in a way no window guards against), the process ends unsaved
    // after a while rather than hanging on without a display.
    [[noreturn]] void stayUntilTheEnd();
    // On the GUI thread, before it asks a window's render thread for the next sync.
    void waitOutFrame(const bool &inFrame);
    void setInFrame(bool &inFrame, bool value);
    void say(const QString &line, Reporter reporter);

    bool m_watching = false;
    bool m_ended = false;
    int m_exitStatus = 0;
    QtMessageHandler m_passOn = nullptr;
    std::atomic<bool> m_lost = false;
    QMutex m_frameMutex;
    QWaitCondition m_frameEnded;
};

} // namespace tavrino
