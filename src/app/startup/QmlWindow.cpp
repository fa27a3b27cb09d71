// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/QmlWindow.h"

#include "app/startup/AppLog.h"
#include "app/startup/DisplayConnectionLoss.h"
#include "app/startup/GraphicsDriverWarmUp.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tavrino {

// Builds a Quick window from QML in two phases, so that the initial properties and the caller's
// hook are applied between beginCreate() and completeCreate(). The driver warm-up is waited out
// before the window object exists, and a finished window is handed to the display-loss guard.
// Compiling a file ahead on the same engine shortens the first step.
QQuickWindow *createQmlWindow(QQmlEngine &engine, const QUrl &file, const QVariantMap &properties,
                              const std::function<void(QQuickWindow &)> &beforeCompletion)
{
    QQmlComponent component(&engine, file);
    if (component.isError()) {
        qCCritical(lcApp) << "Window" << file << "could not be loaded:" << component.errorString();
        return nullptr;
    }
    GraphicsDriverWarmUp::finish();
    QObject *object = component.beginCreate(engine.rootContext());
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (object)
        component.setInitialProperties(object, properties);
    if (window && beforeCompletion)
        beforeCompletion(*window);
    // Creation once begun is completed even when the root is no window; the object is deleted only
    // afterwards.
    if (object)
        component.completeCreate();
    // Checked a second time because required properties left unset are reported only by
    // completeCreate().
    if (!window || component.isError()) {
        qCCritical(lcApp) << "Window" << file << "could not be created:" << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    DisplayConnectionLoss::instance().guard(*window);
    return window;
}

std::unique_ptr<QQmlComponent> compileQmlWindowAhead(QQmlEngine &engine, const QUrl &file)
{
    return std::make_unique<QQmlComponent>(&engine, file, QQmlComponent::Asynchronous);
}

} // namespace tavrino
