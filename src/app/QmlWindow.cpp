// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QmlWindow.h"

#include "app/AppLog.h"
#include "app/GraphicsDriverWarmUp.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tavrino {

// Loads the component, creates its root object with the given properties and hands it over as a
// window; load and creation errors are logged separately.
QQuickWindow *createQmlWindow(QQmlEngine &engine, const QUrl &file, const QVariantMap &properties)
{
    QQmlComponent component(&engine, file);
    if (component.isError()) {
        qCCritical(lcApp) << "Window" << file << "could not be loaded:" << component.errorString();
        return nullptr;
    }
    GraphicsDriverWarmUp::finish();
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qCCritical(lcApp) << "Window" << file << "could not be created:" << component.errorString();
        // The root object may exist without being a window, and then nobody else would free it;
        // deleting null does nothing.
        delete object;
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting the window.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

} // namespace tavrino
