// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/LibraryServices.h"

#include "loading/AssetLoader.h"
#include "loading/ThumbnailImageProvider.h"
#include "playlists/rows/RowMetadataReader.h"

#include <QQmlEngine>

namespace tavrino {

LibraryServices::LibraryServices(Dependencies dependencies, QQmlEngine &engine, QObject *parent)
    : QObject(parent),
      m_context(dependencies.context),
      m_library(dependencies.library),
      m_clock(dependencies.clock),
      m_scheduler(dependencies.scheduler),
      m_placeNames(dependencies.placeNames),
      m_albumBrowser(std::make_unique<AlbumBrowserService>(m_library, m_scheduler)),
      m_albumSync(std::make_unique<AlbumSyncService>(m_library, *m_albumBrowser, m_clock)),
      m_seasonalSync(std::make_unique<SeasonalSyncService>(m_library, *m_albumBrowser, m_clock)),
      m_rowLoader(std::make_unique<AssetLoader>(m_library, m_scheduler)),
      m_rowMetadata(std::make_unique<RowMetadataReader>(m_library))
{
    // The engine owns the provider; it holds the loader weakly and fails its requests once the
    // services are gone.
    engine.addImageProvider(thumbnailProviderId, new ThumbnailImageProvider(m_rowLoader.get()));
}

LibraryServices::~LibraryServices() = default;

QUrl LibraryServices::thumbnailUrl(const QString &localIdentifier, qreal cornerShare)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(thumbnailProviderId);
    // Already encoded: read as it stands, so that "%" is not encoded a second time.
    url.setPath(u'/' + QString::fromLatin1(QUrl::toPercentEncoding(localIdentifier)), QUrl::TolerantMode);
    if (cornerShare > 0)
        url.setQuery(ThumbnailImageProvider::cornersOption + u'=' + QString::number(cornerShare));
    return url;
}

} // namespace tavrino
