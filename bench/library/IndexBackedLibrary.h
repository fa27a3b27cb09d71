// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/index/PhotoIndex.h"

#include <memory>

namespace tavrino::bench {

// The folder library's index without a folder behind it: the benchmark fills the index with
// synthetic records and asks the queries the library services make. Pixel, video and write
// requests have no files to read and finish at once with "not found".
class IndexBackedLibrary final : public PhotoLibrary
{
    Q_OBJECT

public:
    // Takes sole ownership. The index must not be null, since the fetches dereference it without a
    // check; syntheticIndex returns null on failure, so test its result before passing it in.
    explicit IndexBackedLibrary(std::unique_ptr<PhotoIndex> index) : m_index(std::move(index)) {}

    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::authorized; }
    // Empty, as there is no folder to name; setLibraryRoot does not change that.
    QString libraryRoot() const override { return {}; }
    QString chosenLibraryRoot() const override { return {}; }
    // Drops the path and reports success, so a caller that sets a root goes on as if access had
    // been granted.
    AuthorizationStatus setLibraryRoot(const QString &) override { return AuthorizationStatus::authorized; }
    // Ready from construction on: the index is filled beforehand and no scan follows.
    LibraryState state() const override { return LibraryState::ready; }

    QList<PhotoAsset> fetchAssets(const QStringList &localIdentifiers) const override;
    QList<PhotoAsset> fetchAssetsInDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const override;
    std::optional<PhotoAsset> oldestDatedAsset() const override;
    QList<PhotoResource> assetResources(const QString &) const override { return {}; }

    QList<PhotoCollection> topLevelUserCollections() const override { return {}; }
    QList<PhotoCollection> smartAlbums() const override { return {}; }
    std::optional<PhotoCollection> fetchCollection(const QString &) const override { return std::nullopt; }
    // Fits fetchCollection, which finds no collection: the answer is "no such list" rather than an
    // empty list, which would read as a collection without assets.
    std::optional<QList<PhotoAsset>> fetchCollectionAssets(const QString &, const AssetFilter &,
                                                           AssetSort) const override
    {
        return std::nullopt;
    }

    ImageRequestID requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                const ImageRequestOptions &options, ImageResultHandler handler) override;
    ImageRequestID requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                     VideoResultHandler handler) override;
    ImageRequestID requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                VideoResultHandler handler) override;
    // Nothing is left to cancel, because a request has already called its handler by the time the
    // caller holds the id.
    void cancelImageRequest(ImageRequestID) override {}
    void writeResource(const PhotoResource &resource, const QString &filePath, const ResourceWriteOptions &options,
                       ResourceWriteCompletion completion, CancelToken token = {}) override;

private:
    static PhotoAsset toAsset(const IndexRecord &record);
    static QList<PhotoAsset> toAssets(const QList<IndexRecord> &records);

    // Released together with the library, so a folder that holds the index file has to outlive
    // this object.
    std::unique_ptr<PhotoIndex> m_index;
};

} // namespace tavrino::bench
