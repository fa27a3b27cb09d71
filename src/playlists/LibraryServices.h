// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"
#include "library/AlbumSyncService.h"
#include "library/SeasonalSyncService.h"

#include <QObject>
#include <QUrl>

#include <memory>

class QQmlEngine;

namespace tavrino {

class AssetLoader;
class Clock;
class LocationNameService;
class ModelContext;
class PhotoLibrary;
class RowMetadataReader;
class Scheduler;

// What the library screens of every main window share for the whole run: the album tree (read
// once), the album and seasonal syncs over it, one loader for the thumbnails of list rows (served
// to QML as "image://thumbnail/<percent-encoded local identifier>") and the place names. View
// models of the sidebar and the editor take it as their `services`.
class LibraryServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::AlbumBrowserService *albumBrowser READ albumBrowserObject CONSTANT)

public:
    struct Dependencies
    {
        ModelContext &context;
        PhotoLibrary &library;
        const Clock &clock;
        Scheduler &scheduler;
        LocationNameService &placeNames;
    };

    // Installs the thumbnail provider in `engine`.
    LibraryServices(Dependencies dependencies, QQmlEngine &engine, QObject *parent = nullptr);
    ~LibraryServices() override;

    static inline const QString thumbnailProviderId = QStringLiteral("thumbnail");
    // The image source of an asset's thumbnail; an Image's sourceSize picks its size. With a
    // corner share the thumbnail comes cut to that size, its corners rounded by that share of its
    // shorter side.
    Q_INVOKABLE static QUrl thumbnailUrl(const QString &localIdentifier, qreal cornerShare = 0);

    ModelContext &context() const { return m_context; }
    PhotoLibrary &library() const { return m_library; }
    const Clock &clock() const { return m_clock; }
    Scheduler &scheduler() const { return m_scheduler; }
    LocationNameService &placeNames() const { return m_placeNames; }
    AlbumBrowserService &albumBrowser() const { return *m_albumBrowser; }
    AlbumSyncService &albumSync() const { return *m_albumSync; }
    SeasonalSyncService &seasonalSync() const { return *m_seasonalSync; }
    // Thumbnails of rows: the sidebar's playlists and the editor's items.
    AssetLoader &rowLoader() const { return *m_rowLoader; }
    // Metadata of the editor's rows, read off the GUI thread.
    RowMetadataReader &rowMetadata() const { return *m_rowMetadata; }

private:
    AlbumBrowserService *albumBrowserObject() const { return m_albumBrowser.get(); }

    ModelContext &m_context;
    PhotoLibrary &m_library;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    LocationNameService &m_placeNames;
    std::unique_ptr<AlbumBrowserService> m_albumBrowser;
    std::unique_ptr<AlbumSyncService> m_albumSync;
    std::unique_ptr<SeasonalSyncService> m_seasonalSync;
    std::unique_ptr<AssetLoader> m_rowLoader;
    std::unique_ptr<RowMetadataReader> m_rowMetadata;
};

} // namespace tavrino
