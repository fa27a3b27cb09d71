// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace tavrino::test {

// One of the player's QML components in a window of its own, made from a few lines of QML that
// import the module Tavrino, with `properties` as the window's initial properties.
struct PlayerQmlWindow
{
    PlayerQmlWindow(const QByteArray &qml, const QVariantMap &properties)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(properties)));
        if (!window)
            qWarning().noquote() << component.errorString();
    }

    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    bool show()
    {
        if (!window)
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Writes the window's frame as <name>.png into $TAVRINO_SCREENSHOT_DIR when that is set.
    void screenshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
        if (folder.isEmpty() || !window)
            return;
        QDir().mkpath(folder);
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace tavrino::test
