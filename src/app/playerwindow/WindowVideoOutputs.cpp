// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/WindowVideoOutputs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVideoFrame>
#include <QVideoSink>

namespace tavrino {

WindowVideoOutputs &WindowVideoOutputs::of(QQuickWindow &window, QQmlEngine &engine)
{
    if (auto *outputs = window.findChild<WindowVideoOutputs *>(QString(), Qt::FindDirectChildrenOnly))
        return *outputs;
    return *new WindowVideoOutputs(window, engine);
}

WindowVideoOutputs::WindowVideoOutputs(QQuickWindow &window, QQmlEngine &engine)
    : QObject(&window), m_window(window), m_component(std::make_unique<QQmlComponent>(&engine))
{
    // Every clip is shown whole.
    m_component->setData(
        "import QtMultimedia\nVideoOutput { visible: false; fillMode: VideoOutput.PreserveAspectFit }\n", QUrl());
    // One at a time, in the order asked for.
    m_setUp.setMaxThreadCount(1);
    // A set-up shares the window's GL context, which the render loop lets go of once the window
    // has hidden. Qt tells of the stop once per window, when the window hides, and not again when
    // it goes, so no set-up may start after it: the context would go while the backend's thread
    // makes a context shared with it.
    connect(
        &window, &QQuickWindow::sceneGraphAboutToStop, this,
        [this] {
            m_stopped = true;
            m_setUp.waitForDone();
        },
        Qt::DirectConnection);
}

WindowVideoOutputs::~WindowVideoOutputs()
{
    m_setUp.waitForDone();
}

QVideoSink *WindowVideoOutputs::sinkOf(const QQuickItem &output)
{
    return output.property("videoSink").value<QVideoSink *>();
}

void WindowVideoOutputs::request(QObject &requester, std::function<void(QQuickItem &)> ready)
{
    while (!m_spare.isEmpty()) {
        const QPointer<QQuickItem> output = m_spare.takeLast();
        if (output) {
            ready(*output);
            keepOneReady();
            return;
        }
    }
    m_waiting.removeIf([](const Request &request) { return !request.requester; });
    m_waiting.append({&requester, std::move(ready)});
    // An output under way for a requester that has gone serves this one.
    if (m_waiting.size() > m_underWay)
        makeOutput();
}

void WindowVideoOutputs::keepOneReady()
{
    // While one video plays, the output of the next one is set up: a video that follows a video
    // joins the window at once instead of leaving the stage empty until its set-up ends.
    if (m_spare.isEmpty() && m_underWay <= m_waiting.size())
        makeOutput();
}

void WindowVideoOutputs::giveBack(QQuickItem &output)
{
    QQuickItem *keeper = m_window.contentItem();
    if (!keeper)
        return;
    // Within the window: the output keeps its sink's graphics, and nothing waits.
    output.setParentItem(keeper);
    output.setVisible(false);
    output.setProperty("orientation", 0);
    // The next video shows nothing of this one.
    if (QVideoSink *sink = sinkOf(output))
        sink->setVideoFrame(QVideoFrame());
    m_spare.append(&output);
}

void WindowVideoOutputs::makeOutput()
{
    auto *output = qobject_cast<QQuickItem *>(m_component->create());
    if (!output) {
        qWarning().noquote() << m_component->errorString();
        return;
    }
    QQmlEngine::setObjectOwnership(output, QQmlEngine::CppOwnership);
    output->setParent(this);
    ++m_underWay;
    const QPointer<QQuickItem> made = output;
    // The window's graphics are made with its first frame.
    if (!m_window.isSceneGraphInitialized()) {
        connect(
            &m_window, &QQuickWindow::sceneGraphInitialized, this,
            [this, made] {
                if (made)
                    setUp(*made);
                else
                    --m_underWay;
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    setUp(*output);
}

void WindowVideoOutputs::setUp(QQuickItem &output)
{
    // A window whose graphics have stopped is closing; the output goes with it.
    if (m_stopped) {
        --m_underWay;
        return;
    }
    auto *rhi = static_cast<QRhi *>(
        m_window.rendererInterface()->getResource(&m_window, QSGRendererInterface::RhiResource));
    QVideoSink *sink = sinkOf(output);
    if (!rhi || !sink) {
        handOut(output);
        return;
    }
    const QPointer<QQuickItem> made = &output;
    // The output is in no window yet, so nothing else uses its sink meanwhile; this object goes
    // only after the set-up has ended.
    m_setUp.start([this, sink, rhi, made] {
        sink->setRhi(rhi);
        QMetaObject::invokeMethod(
            this,
            [this, made] {
                if (made)
                    handOut(*made);
                else
                    --m_underWay;
            },
            Qt::QueuedConnection);
    });
}

void WindowVideoOutputs::handOut(QQuickItem &output)
{
    --m_underWay;
    while (!m_waiting.isEmpty()) {
        const Request request = m_waiting.takeFirst();
        if (request.requester) {
            request.ready(output);
            keepOneReady();
            return;
        }
    }
    giveBack(output);
}

} // namespace tavrino
