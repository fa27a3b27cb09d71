// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/LivePhotoLoading.h"

#include "loading/AssetLoader.h"
#include "loading/AssetLoaderLog.h"
#include "loading/LoaderContext.h"
#include "loading/PhotoLoading.h"
#include "loading/ResourceFileWriter.h"
#include "loading/SetMembership.h"

#include <QFileInfo>

namespace tavrino {

namespace {

// A call that finds another export of the same asset in flight looks for the clip 50 times, 100 ms
// apart, so it waits about 5 seconds before it goes on to export the clip itself.
constexpr Duration exportPollInterval = std::chrono::milliseconds(100);
constexpr int exportPolls = 50;

} // namespace

// Gets the clip through clipFor() and hands it to finish(); without a clip the asset is loaded as
// a plain photo. The parameters are taken by value because the coroutine keeps using them after it
// has suspended, when the caller's own objects may be gone. The name serves the log messages only.
QCoro::Task<std::optional<LoadedAsset>> LivePhotoLoading::loadLivePhotoOrFallback(PhotoAsset asset, QString name,
                                                                                  bool skipStillImage,
                                                                                  CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    // This object lives and dies with the loader, so this local guard has to be tested after a
    // wait before m_context or m_photos is used again.
    QPointer<AssetLoader> self(&m_context.loader);
    const std::optional<QString> clip = co_await clipFor(asset, name.toUtf8(), token);
    if (!self || token.isCancelled())
        co_return std::nullopt;
    std::optional<LoadedAsset> result;
    if (clip)
        result = co_await finish(VideoItem::fromLocalFile(*clip), asset, skipStillImage, token);
    else
        result = co_await m_photos.loadPhoto(asset, false, token);
    co_return result;
}

// Tries the cheapest source first: the recorded clip, then an export in flight, then a file
// already adopted for this asset, and last a new export. An empty result makes the caller fall
// back to the photo.
QCoro::Task<std::optional<QString>> LivePhotoLoading::clipFor(PhotoAsset asset, QByteArray n, CancelToken token)
{
    const QString id = asset.localIdentifier;
    if (const std::optional<QString> cached = clipFile(id)) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Live Photo video cache hit: %s", n.constData(),
                                                              qUtf8Printable(QFileInfo(*cached).fileName()));
        co_return cached;
    }
    QPointer<AssetLoader> self(&m_context.loader);
    if (isExporting(id)) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf(
            "[%s] Live Photo video export already in flight, waiting\u2026", n.constData());
        // The wait watches for the recorded clip, not for the exporting mark, so a failed export
        // is noticed only when the polls run out. The code below then takes over as if no export
        // had been running.
        for (int poll = 0; poll < exportPolls; ++poll) {
            co_await m_context.scheduler.sleep(exportPollInterval, token);
            if (!self || token.isCancelled())
                co_return std::nullopt;
            if (const std::optional<QString> exported = clipFile(id))
                co_return exported;
        }
    }

    const std::optional<PhotoResource> resource = ResourceFileWriter::firstOf(m_context.library->assetResources(id),
                                                                              {ResourceType::pairedVideo});
    if (!resource || token.isCancelled())
        co_return std::nullopt;
    const QString path = m_context.files->pathFor(fileName(asset, *resource));
    // A file can be there without a record, since a call cancelled during its export returns
    // before recordClip(). The owner test keeps a file that was adopted for another asset from
    // being taken for this one.
    if (!path.isEmpty() && m_context.files->owns(path, id)) {
        qCDebug(lcAssetLoader).noquote() << QString::asprintf("[%s] Live Photo video reusing existing file: %s",
                                                              n.constData(),
                                                              qUtf8Printable(QFileInfo(path).fileName()));
        recordClip(id, path);
        co_return path;
    }

    // A call that found no export in flight has not suspended since that test, so no other
    // coroutine on this thread can have started one in between. Keep it so: a wait added before
    // this line would let two calls export the same clip.
    setExporting(id, true);
    const bool written = co_await m_writer.write(*resource, path, n, "[%s] Live Photo paired video export failed: %s",
                                                 "[%s] Live Photo paired video exported: %s");
    // The loader may have gone during the write, and this object with it, so not even the
    // exporting mark may be touched before this test.
    if (!self)
        co_return std::nullopt;
    // Cleared before the outcome is looked at, so that a failed or cancelled export does not leave
    // later calls polling for a clip that will not come.
    setExporting(id, false);
    if (!written || token.isCancelled())
        co_return std::nullopt;
    recordClip(id, path);
    co_return path;
}

// Pairs the clip with its still, or returns it alone when the still is skipped. If the first load
// brings no photo, the clip is given up and the photo is loaded once more, and that second result
// is returned whatever it is.
QCoro::Task<std::optional<LoadedAsset>> LivePhotoLoading::finish(std::shared_ptr<VideoItem> item, PhotoAsset asset,
                                                                 bool skipStillImage, CancelToken token)
{
    if (skipStillImage)
        co_return LoadedAsset::video(std::move(item));
    QPointer<AssetLoader> self(&m_context.loader);
    const std::optional<LoadedAsset> still = co_await m_photos.loadPhoto(asset, false, token);
    if (still && still->kind == LoadedAsset::Kind::photo)
        co_return LoadedAsset::livePhotoVideo(std::move(item), still->image);
    item.reset();
    if (!self)
        co_return std::nullopt;
    std::optional<LoadedAsset> retried = co_await m_photos.loadPhoto(asset, false, token);
    co_return retried;
}

// A record counts only while LoaderFiles still owns the path for this asset. When the file has
// vanished the record stays but is ignored, until recordClip() overwrites it after the next
// export.
std::optional<QString> LivePhotoLoading::clipFile(const QString &localIdentifier) const
{
    const auto it = m_livePhotoVideoURLCache.constFind(localIdentifier);
    if (it == m_livePhotoVideoURLCache.cend() || !m_context.files->owns(*it, localIdentifier))
        return std::nullopt;
    return *it;
}

// For the identifier "AB/L0/001" and the original name "IMG_1.MOV" this gives
// "slideshow_livephoto_AB_L0_001-", 16 hex digits, then "_IMG_1.MOV". The name depends on nothing
// but the asset and its resource, which is what lets clipFor() find an earlier file again.
QString LivePhotoLoading::fileName(const PhotoAsset &asset, const PhotoResource &resource) const
{
    const QString identifier = LoaderFiles::flattenedIdentifier(asset.localIdentifier);
    const QString original = resource.originalFilename.isEmpty() ? identifier + QStringLiteral("_live.mov")
                                                                 : LoaderFiles::safeBaseName(resource.originalFilename);
    // The flattened identifier stays readable; the digest keeps identifiers that flatten alike apart.
    return QStringLiteral("slideshow_livephoto_") + identifier + QLatin1Char('-')
        + LoaderFiles::identifierDigest(asset.localIdentifier) + QLatin1Char('_') + original;
}

void LivePhotoLoading::recordClip(const QString &localIdentifier, const QString &path)
{
    m_livePhotoVideoURLCache.insert(localIdentifier, path);
    emit m_context.loader.livePhotoVideoURLCacheChanged();
}

void LivePhotoLoading::setExporting(const QString &localIdentifier, bool exporting)
{
    if (setMembership(m_livePhotoExportingIdentifiers, localIdentifier, exporting))
        emit m_context.loader.livePhotoExportingIdentifiersChanged();
}

void LivePhotoLoading::cleanUp()
{
    if (m_context.files->removeEach(m_livePhotoVideoURLCache))
        emit m_context.loader.livePhotoVideoURLCacheChanged();
    if (!m_livePhotoExportingIdentifiers.isEmpty()) {
        m_livePhotoExportingIdentifiers.clear();
        emit m_context.loader.livePhotoExportingIdentifiersChanged();
    }
}

} // namespace tavrino
