// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/playerwindow/PlayerWindows.h"
#include "app/startup/QmlWindow.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "player/SlideshowPlayerViewModel.h"
#include "support/FakeCursorControl.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakeReverseGeocoder.h"
#include "support/QuickItemSearch.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

namespace tavrino::test {

// A player window as the app opens one: PlayerWindow.qml over a view model with the real loader
// and video playback on the system clock, over `library`. Only display sleep, the cursor and
// place names are fakes. The window is `size` large, not full screen, so frames keep one size
// on any display.
class LivePlayerWindow
{
public:
    struct Item
    {
        QString id;
        MediaKind kind;
    };

    LivePlayerWindow(PhotoLibrary &library, const QString &temporaryParent, const QList<Item> &items, QSize size,
                     const std::function<void(PlaylistSettings &)> &configure = {})
        : m_geocoder(Scheduler::system(), Clock::system()),
          m_placeNames(m_geocoder, Scheduler::system(), Clock::system(), Duration::zero(), std::chrono::seconds(30))
    {
        QList<MediaItem *> mediaItems;
        for (qsizetype order = 0; order < items.size(); ++order)
            mediaItems << new MediaItem(QUuid::createUuid(), items[order].id, items[order].kind, int(order));
        m_playlist = std::make_unique<Playlist>(QStringLiteral("Vorführung"), mediaItems, Clock::system());
        if (configure)
            configure(*m_playlist->settings());

        AssetLoader::Options options;
        options.temporaryParent = temporaryParent;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            options.photoDecodeLimit = PlayerWindows::photoDecodeLimit(*screen);
        m_model = std::make_unique<SlideshowPlayerViewModel>(SlideshowPlayerViewModel::Services{library,
                                                                                                Clock::system(),
                                                                                                Scheduler::system(),
                                                                                                m_inhibitor,
                                                                                                m_cursor,
                                                                                                nullptr,
                                                                                                m_placeNames,
                                                                                                {},
                                                                                                {},
                                                                                                options});
        QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_size = size;
    }

    // The video players share GL resources with the window: they go first, with the view
    // model, then the window.
    ~LivePlayerWindow()
    {
        m_model->pause();
        m_model->cleanup();
        if (m_window) {
            for (QQuickItem *child : m_window->contentItem()->childItems())
                delete child;
        }
        m_model.reset();
        m_window.reset();
    }

    // Shows the window; the view starts the show at `startAt` without the title frame.
    [[nodiscard]] bool open(int startAt = 0)
    {
        m_window.reset(createQmlWindow(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavrino/PlayerWindow.qml")),
                                       {{QStringLiteral("viewModel"), QVariant::fromValue(m_model.get())},
                                        {QStringLiteral("playlist"), QVariant::fromValue(m_playlist.get())},
                                        {QStringLiteral("startAt"), startAt},
                                        {QStringLiteral("skipTitleFrame"), true}}));
        if (!m_window)
            return false;
        m_window->resize(m_size);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }

    SlideshowPlayerViewModel &model() const { return *m_model; }
    QQuickWindow &window() const { return *m_window; }

    // An item of the medium on screen, not of one still leaving.
    [[nodiscard]] QQuickItem *inCurrentLayer(const char *name) const
    {
        auto *stack = m_window->findChild<QQuickItem *>(QStringLiteral("mediaLayer"));
        auto *layer = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        return layer ? findItem(layer, QLatin1String(name)) : nullptr;
    }

    [[nodiscard]] QQuickItem *find(const char *name) const
    {
        return test::findItem(m_window->contentItem(), QString::fromLatin1(name));
    }

private:
    FakeDisplaySleepInhibitor m_inhibitor;
    FakeCursorControl m_cursor;
    FakeReverseGeocoder m_geocoder;
    LocationNameService m_placeNames;
    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<SlideshowPlayerViewModel> m_model;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QSize m_size;
};

} // namespace tavrino::test
