// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "../app/FakeFolderChooser.h"
#include "EditorHarness.h"
#include "EditorWindowQml.h"
#include "app/frame/WindowManager.h"
#include "app/playerwindow/PlayerWindows.h"
#include "platform/system/InputMonitor.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakeUpdater.h"
#include "support/FakeVideoPlayer.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <functional>
#include <memory>

namespace tavrino::test {

// The editor of one stored playlist in a window of its own, over the application's window
// manager on a temporary store, a fake photo library and the fake scheduler.
struct EditorWindow
{
    using Link = std::function<void(Playlist &)>;

    // With none, the window manager below is handed a null player pointer.
    enum class Players { none, real };

    // With real players, the slideshows play in player windows on the same fakes, with fake
    // video players and display-sleep inhibitors.
    explicit EditorWindow(const QString &items, const Link &link = {}, Players withPlayers = Players::none)
    {
        // Comes before setData, which resolves the import of Tavrino in the window's QML through
        // the engine's import paths.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        library.setAuthorizationStatus(AuthorizationStatus::authorized);
        if (withPlayers == Players::real) {
            players = std::make_unique<PlayerWindows>(
                PlayerWindows::Services{engine, store.context(), library, store.clock, store.scheduler, monitor,
                                        placeNames, [] { return std::make_unique<FakeDisplaySleepInhibitor>(); },
                                        [](std::shared_ptr<VideoItem> item, QObject *parent) -> VideoPlayer * {
                                            return new FakeVideoPlayer(std::move(item), parent);
                                        },
                                        AssetLoaderOptions()});
        }
        // The manager borrows players by raw pointer, so they are built first. They are also
        // declared before it, which makes them outlive it.
        frame = std::make_unique<WindowManager>(WindowManager::Dependencies{
            engine, store.context(), library, updater, chooser, AppMetadata::load(AppMetadata::mainBundleInfo()),
            players.get(), store.clock, store.scheduler, placeNames});
        playlist = new Playlist(QStringLiteral("Sommer am See"), itemsFrom(items), store.clock);
        // Runs before the insert and the save, so whatever it changes on the playlist belongs to
        // the stored state the editor opens. A default Link is an empty function and is skipped.
        if (link)
            link(*playlist);
        store.context().insert(playlist);
        if (!store.context().save().succeeded())
            qFatal("the fixture playlist could not be saved");

        QQmlComponent component(&engine);
        component.setData(editorWindowQml, QUrl());
        // Both properties are required in the QML, so they have to be set during creation and not
        // afterwards. If creation fails the result is null: the constructor still returns, the
        // errors are logged and show() reports false.
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("frame"), QVariant::fromValue(frame.get())},
                                                   {QStringLiteral("playlist"), QVariant::fromValue(playlist)}})));
        if (!window)
            qWarning().noquote() << component.errorString();
    }

    // False when the window was not created or was not exposed within QtTest's time limit. Check
    // it first, since the lookups below use the window without testing it.
    bool show()
    {
        if (!window)
            return false;
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Searches the QObject tree, not the tree of visual parents. Null when no object of type T has
    // that name.
    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }

    // The QML hands the view only a frame and a playlist, so its view model is read back from the
    // view.
    PlaylistEditorViewModel *editor() const
    {
        return find<QQuickItem>("playlistEditor")->property("editor").value<PlaylistEditorViewModel *>();
    }
    // Reads the model, so it covers rows that have no delegate at the moment, unlike row().
    QString shown() const { return describe(editor()->items()->rows()); }

    // Null for an index out of range and for a row whose delegate the list has not created, such
    // as one far outside the visible part.
    QQuickItem *row(int index) const
    {
        QQuickItem *list = find("mediaList");
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }

    void screenshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Members are destroyed in reverse order: the window goes before the manager, the players and
    // the engine, and the store with its clock and scheduler goes last. Keep each one below what
    // it uses.
    TemporaryStore store{ModelSchema::schema()};
    FakePhotoLibrary library{store.scheduler};
    QQmlEngine engine;
    FakeUpdater updater;
    FakeFolderChooser chooser;
    InputMonitor monitor;
    FakeReverseGeocoder geocoder{store.scheduler, store.clock};
    LocationNameService placeNames{geocoder, store.scheduler, store.clock, Duration::zero(), Duration::zero()};
    std::unique_ptr<PlayerWindows> players;
    std::unique_ptr<WindowManager> frame;
    Playlist *playlist = nullptr;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace tavrino::test
