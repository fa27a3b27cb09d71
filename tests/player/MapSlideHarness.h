// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/LocationNameService.h"
#include "player/SlideServices.h"
#include "support/FakeClock.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeScheduler.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace tavrino::test {

// The services of a map slide over a fake clock, scheduler and geocoder, and a full-HD window
// to load the slide's view into.
struct MapSlideHarness
{
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeReverseGeocoder geocoder{scheduler, clock};
    LocationNameService placeNames{geocoder, scheduler, clock, Duration::zero(), std::chrono::seconds(30)};
    SlideServices services{scheduler, clock, placeNames};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;

    MapSlideHarness()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1920, 1080);
    }

    // Loads a view of the module with its required properties; null (and a test failure) on error.
    QQuickItem *load(const QString &file, const QVariantMap &properties)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavrino/") + file));
        QVariantMap all = properties;
        all.insert(QStringLiteral("services"), QVariant::fromValue(&services));
        QObject *object = component.createWithInitialProperties(all);
        if (!object) {
            qWarning() << component.errors();
            return nullptr;
        }
        view.reset(qobject_cast<QQuickItem *>(object));
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
        window.show();
        return view.get();
    }

    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }

    // Every item of that name in the view's item tree; repeated delegates belong to no object.
    template <class T = QQuickItem>
    QList<T *> findAll(const char *name) const
    {
        QList<T *> found;
        QList<QQuickItem *> pending{view.get()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            if (auto *match = qobject_cast<T *>(item); match && item->objectName() == QLatin1String(name))
                found << match;
            pending << item->childItems();
        }
        return found;
    }

    // Moves the fake time on and lets the window draw a frame for it.
    void advance(Duration step)
    {
        scheduler.advance(step);
        QCoreApplication::processEvents();
    }

    // Screenshots for the README, written only when the developer asks for them.
    void saveScreenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace tavrino::test
