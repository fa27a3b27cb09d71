// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LoadedAsset.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/system/CancelToken.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace tavrino {

struct LoaderContext;
class PhotoLoading;
class ResourceFileWriter;

// Live Photos: the paired clip exported once per asset into the loader's folder and reused, with
// the still image unless it is skipped; the still alone when there is no clip.
class LivePhotoLoading
{
public:
    LivePhotoLoading(LoaderContext &context, PhotoLoading &photos, ResourceFileWriter &writer)
        : m_context(context), m_photos(photos), m_writer(writer)
    {
    }

    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> loadLivePhotoOrFallback(PhotoAsset asset, QString name,
                                                                                  bool skipStillImage,
                                                                                  CancelToken token = {});

    // The exported clip of the asset, while it is still there.
    [[nodiscard]] std::optional<QString> clipFile(const QString &localIdentifier) const;
    [[nodiscard]] bool isExporting(const QString &localIdentifier) const
    {
        return m_livePhotoExportingIdentifiers.contains(localIdentifier);
    }
    // Deletes every exported clip.
    void cleanUp();

    [[nodiscard]] QHash<QString, QString> livePhotoVideoURLCache() const { return m_livePhotoVideoURLCache; }
    [[nodiscard]] QSet<QString> livePhotoExportingIdentifiers() const { return m_livePhotoExportingIdentifiers; }

private:
    // The clip, once there is one: waits for an export in flight, reuses a file of an earlier
    // export or exports it now. None when the asset has no clip or the export failed.
    [[nodiscard]] QCoro::Task<std::optional<QString>> clipFor(PhotoAsset asset, QByteArray n, CancelToken token);
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> finish(std::shared_ptr<VideoItem> item, PhotoAsset asset,
                                                                 bool skipStillImage, CancelToken token);
    [[nodiscard]] QString fileName(const PhotoAsset &asset, const PhotoResource &resource) const;
    void recordClip(const QString &localIdentifier, const QString &path);
    void setExporting(const QString &localIdentifier, bool exporting);

    LoaderContext &m_context;
    PhotoLoading &m_photos;
    ResourceFileWriter &m_writer;
    QHash<QString, QString> m_livePhotoVideoURLCache;
    QSet<QString> m_livePhotoExportingIdentifiers;
};

} // namespace tavrino
