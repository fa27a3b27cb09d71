// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/GraphicsDriverWarmUp.h"

#include <QFuture>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QtConcurrentRun>

#include <tuple>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Asks Qt's threaded-OpenGL question on a pool thread and lets the thread that makes windows wait
// for it. start() stores the future in this shared static and finish() waits on it; a
// default-constructed future already counts as finished.
QFuture<void> &warmUp()
{
    static QFuture<void> future;
    return future;
}

} // namespace

void GraphicsDriverWarmUp::start()
{
    if (QGuiApplication::platformName() != u"xcb"_s || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return;
    warmUp() = QtConcurrent::run([] { std::ignore = QOpenGLContext::supportsThreadedOpenGL(); });
}

void GraphicsDriverWarmUp::finish()
{
    warmUp().waitForFinished();
}

} // namespace tavrino
