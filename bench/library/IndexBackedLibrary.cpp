// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexBackedLibrary.h"

namespace tavrino::bench {

namespace {

// Answers asset queries from a PhotoIndex by turning its records into PhotoAsset values, and
// refuses whatever would need a file. The fetches pass their query on and convert the rows that
// come back. Image, video and write requests call their handler before they return, with the one
// not-found error below, so a caller must be ready for its handler to run inside the request.
const PhotoError notFound{PhotoError::notFound, QStringLiteral("Keine Datei")};

ImageResultInfo failed()
{
    ImageResultInfo info;
    info.error = notFound;
    return info;
}

} // namespace

PhotoAsset IndexBackedLibrary::toAsset(const IndexRecord &record)
{
    // The record's id becomes the local identifier, the same key that fetchAssets later passes to
    // byIdentifiers.
    PhotoAsset asset;
    asset.localIdentifier = record.id;
    asset.mediaType = record.metadata.mediaType;
    asset.mediaSubtypes = record.subtypes;
    asset.creationDate = record.metadata.creationDate;
    asset.location = record.metadata.location;
    asset.isFavorite = record.metadata.favorite;
    asset.pixelWidth = record.metadata.pixelWidth;
    asset.pixelHeight = record.metadata.pixelHeight;
    asset.duration = record.metadata.duration;
    return asset;
}

QList<PhotoAsset> IndexBackedLibrary::toAssets(const QList<IndexRecord> &records)
{
    QList<PhotoAsset> assets;
    // One allocation for the whole answer, so large results do not regrow the list while a query
    // is being timed.
    assets.reserve(records.size());
    for (const IndexRecord &record : records)
        assets.append(toAsset(record));
    return assets;
}

QList<PhotoAsset> IndexBackedLibrary::fetchAssets(const QStringList &localIdentifiers) const
{
    return toAssets(m_index->byIdentifiers(localIdentifiers));
}

QList<PhotoAsset> IndexBackedLibrary::fetchAssetsInDateRanges(const QList<DateRange> &ranges,
                                                              const AssetFilter &filter) const
{
    return toAssets(m_index->inDateRanges(ranges, filter));
}

std::optional<PhotoAsset> IndexBackedLibrary::oldestDatedAsset() const
{
    // Empty when the index has no dated record; dereferencing it unchecked would be undefined.
    const std::optional<IndexRecord> oldest = m_index->oldestDated();
    if (!oldest)
        return std::nullopt;
    return toAsset(*oldest);
}

ImageRequestID IndexBackedLibrary::requestImage(const PhotoAsset &, QSize, ContentMode, const ImageRequestOptions &,
                                                ImageResultHandler handler)
{
    // Runs before the id is returned, so the handler cannot know its request's id yet.
    handler(QImage(), failed());
    return 0;
}

ImageRequestID IndexBackedLibrary::requestPlayerItem(const PhotoAsset &, const VideoRequestOptions &,
                                                     VideoResultHandler handler)
{
    handler(std::nullopt, failed());
    return 0;
}

ImageRequestID IndexBackedLibrary::requestVideo(const PhotoAsset &, const VideoRequestOptions &,
                                                VideoResultHandler handler)
{
    handler(std::nullopt, failed());
    return 0;
}

void IndexBackedLibrary::writeResource(const PhotoResource &, const QString &, const ResourceWriteOptions &,
                                       ResourceWriteCompletion completion, CancelToken)
{
    completion(notFound);
}

} // namespace tavrino::bench
