// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/PhotoLoading.h"

#include "loading/LibraryRequest.h"
#include "loading/LoaderContext.h"

#include <climits>

namespace tavrino {

// Turns library assets into images in memory. decodeSize() works out the pixel box from the asset
// and the loader's options, loadPhoto() requests the image at that size, and loadThumbnail() looks
// the asset up by identifier and requests it at the caller's size. Both requests suspend their
// coroutine until the library has answered. A missing library, asset or image comes back as an
// empty result, not as an error.
QSize PhotoLoading::decodeSize(const PhotoAsset &asset, bool panorama) const
{
    const AssetLoaderOptions &options = m_context.options;
    // At least 1, so that the box is never empty, whatever the option holds.
    const int texture = std::max(1, options.maxTextureSize);
    const QSize textureBox(texture, texture);
    QSize size(asset.pixelWidth, asset.pixelHeight);
    // Of unknown size: the library fits the image into the box and never enlarges it.
    if (size.isEmpty())
        return options.fullSizePhotos ? textureBox : options.photoDecodeLimit.boundedTo(textureBox);
    if (!options.fullSizePhotos) {
        // A panorama is bounded by its height alone. With a decode height of 2000, 12000x3000
        // becomes 8000x2000; a texture limit of 4096 then makes it 4096x1024.
        const QSize box = panorama ? QSize(INT_MAX, options.panoramaDecodeHeight) : options.photoDecodeLimit;
        // scaled() would also enlarge, so it is called only when a side is over the box.
        if (size.width() > box.width() || size.height() > box.height())
            size = size.scaled(box, Qt::KeepAspectRatio);
    }
    if (size.width() > texture || size.height() > texture)
        size = size.scaled(textureBox, Qt::KeepAspectRatio);
    // Integer division can bring the short side of a very long image to 0: 10000x1 in a box of
    // 4096 gives 4096x0, which becomes 4096x1 here.
    return size.expandedTo(QSize(1, 1));
}

QCoro::Task<std::optional<LoadedAsset>> PhotoLoading::loadPhoto(PhotoAsset asset, bool panorama, CancelToken token)
{
    if (token.isCancelled() || !m_context.library)
        co_return std::nullopt;
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    options.resizeMode = ImageResizeMode::exact;
    options.networkAccessAllowed = true;
    options.synchronous = false;
    const QSize target = decodeSize(asset, panorama);
    QPointer<PhotoLibrary> library = m_context.library;
    const LibraryOutcome<QImage> outcome = co_await awaitLibraryRequest<QImage>(
        library, token, [&](LibraryResultHandler<QImage> handler) {
            // Capturing by reference works because the asset, the target and the options live in
            // the coroutine's frame, which lasts through the await.
            return library->requestImage(asset, target, ContentMode::aspectFit, options, std::move(handler));
        });
    // A cancelled request and a failed one look the same to the caller.
    if (outcome.info.cancelled || outcome.result.isNull())
        co_return std::nullopt;
    co_return LoadedAsset::photo(outcome.result);
}

QCoro::Task<QImage> PhotoLoading::loadThumbnail(MediaRef item, QSize targetSize, CancelToken token)
{
    QPointer<PhotoLibrary> library = m_context.library;
    if (!library)
        co_return QImage();
    const std::optional<PhotoAsset> asset = library->fetchAsset(item.localIdentifier);
    if (!asset)
        co_return QImage();
    ImageRequestOptions options;
    options.synchronous = false;
    // An interim preview would be read only to be dropped: the thumbnail is the final image.
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    options.resizeMode = ImageResizeMode::fast;
    options.networkAccessAllowed = true;
    const LibraryOutcome<QImage> outcome = co_await awaitLibraryRequest<QImage>(
        library, token, [&](LibraryResultHandler<QImage> handler) {
            return library->requestImage(*asset, targetSize, ContentMode::aspectFill, options, std::move(handler));
        });
    // The outcome's info is not looked at: a request without an image simply gives a null one.
    co_return outcome.result;
}

std::optional<QSize> PhotoLoading::pixelSize(const QString &localIdentifier) const
{
    if (!m_context.library)
        return std::nullopt;
    const std::optional<PhotoAsset> asset = m_context.library->fetchAsset(localIdentifier);
    if (!asset)
        return std::nullopt;
    // An asset whose size the library doesn't know gives an empty size here, not nullopt.
    return QSize(asset->pixelWidth, asset->pixelHeight);
}

} // namespace tavrino
