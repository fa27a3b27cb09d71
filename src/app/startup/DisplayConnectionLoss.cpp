// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/DisplayConnectionLoss.h"

#include "app/startup/AppLog.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Long enough for any GUI thread that can still run to save; a thread that waits this long waits
// for something that will not come.
constexpr auto longestWaitForTheEnd = std::chrono::seconds(10);

// Whether the window's render thread is inside a frame; guarded by the loss's frame mutex.
class FrameGate : public QObject
{
public:
    using QObject::QObject;
    bool inFrame = false;
};

} // namespace

DisplayConnectionLoss &DisplayConnectionLoss::instance()
{
    static DisplayConnectionLoss loss;
    return loss;
}

void DisplayConnectionLoss::watch()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (m_watching || !x11 || !x11->display())
        return;
    m_watching = true;
    // Replaces Qt's handler, which warns and leaves the exit to Xlib.
    XSetIOErrorHandler(&DisplayConnectionLoss::endOrStay);
    m_passOn = qInstallMessageHandler(&DisplayConnectionLoss::endBeforeQtDoes);
}

void DisplayConnectionLoss::guard(QQuickWindow &window)
{
    if (!m_watching)
        return;
    auto *gate = new FrameGate(&window);
    // The frame signals come from the render thread, the animation one from the GUI thread right
    // before it asks for the sync.
    connect(
        &window, &QQuickWindow::beforeFrameBegin, gate, [this, gate] { setInFrame(gate->inFrame, true); },
        Qt::DirectConnection);
    connect(
        &window, &QQuickWindow::afterFrameEnd, gate, [this, gate] { setInFrame(gate->inFrame, false); },
        Qt::DirectConnection);
    connect(
        &window, &QQuickWindow::afterAnimating, gate, [this, gate] { waitOutFrame(gate->inFrame); },
        Qt::DirectConnection);
}

void DisplayConnectionLoss::setInFrame(bool &inFrame, bool value)
{
    const QMutexLocker locker(&m_frameMutex);
    inFrame = value;
    if (!value)
        m_frameEnded.wakeAll();
}

void DisplayConnectionLoss::waitOutFrame(const bool &inFrame)
{
    {
        QMutexLocker locker(&m_frameMutex);
        while (inFrame && !m_lost.load())
            m_frameEnded.wait(&m_frameMutex);
    }
    if (m_lost.load())
        end();
}

void DisplayConnectionLoss::markLost()
{
    if (m_lost.exchange(true))
        return;
    const QMutexLocker locker(&m_frameMutex);
    m_frameEnded.wakeAll();
    // For a GUI thread that waits in its event loop, or is busy elsewhere.
    QMetaObject::invokeMethod(
        this, [this] { end(); }, Qt::QueuedConnection);
}

int DisplayConnectionLoss::endOrStay(_XDisplay *)
{
    DisplayConnectionLoss &loss = instance();
    loss.markLost();
    if (onGuiThread())
        loss.end();
    loss.stayUntilTheEnd();
}

void DisplayConnectionLoss::endBeforeQtDoes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DisplayConnectionLoss &loss = instance();
    if (type == QtWarningMsg && onGuiThread() && message.startsWith(u"The X11 connection broke"_s)) {
        loss.markLost();
        loss.end(Reporter::qtMessageHandler);
    }
    loss.m_passOn(type, context, message);
}

bool DisplayConnectionLoss::onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void DisplayConnectionLoss::end(Reporter reporter)
{
    // A second report of the loss may come while the first one saves.
    if (m_ended)
        stayUntilTheEnd();
    m_ended = true;
    say(u"The connection to the display broke; saving and ending"_s, reporter);
    emit lost();
    emit lastSave();
    std::fflush(nullptr);
    // Not exit(): the windows' teardown would wait for render threads that stay in Xlib.
    ::_exit(m_exitStatus);
}

void DisplayConnectionLoss::stayUntilTheEnd()
{
    std::this_thread::sleep_for(longestWaitForTheEnd);
    if (!onGuiThread())
        say(u"The connection to the display broke and the program could not save; ending"_s, Reporter::log);
    std::fflush(nullptr);
    ::_exit(1);
}

void DisplayConnectionLoss::say(const QString &line, Reporter reporter)
{
    // Inside the message handler Qt would print a nested message bare.
    if (reporter == Reporter::qtMessageHandler)
        m_passOn(QtInfoMsg, QMessageLogContext(nullptr, 0, nullptr, lcApp().categoryName()), line);
    else
        qCInfo(lcApp).noquote() << line;
}

} // namespace tavrino
