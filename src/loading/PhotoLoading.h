// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/LoadedAsset.h"
#include "loading/MediaRef.h"
#include "platform/photos/PhotoAsset.h"
#include "platform/system/CancelToken.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace tavrino {

struct LoaderContext;

// Still images from the library: photos and panoramas at the size the player can show, the
// small images of lists and the title frame, and an asset's pixel size.
class PhotoLoading
{
public:
    explicit PhotoLoading(const LoaderContext &context) : m_context(context) {}

    // The size a photo of the asset is decoded at.
    [[nodiscard]] QSize decodeSize(const PhotoAsset &asset, bool panorama) const;
    [[nodiscard]] QCoro::Task<std::optional<LoadedAsset>> loadPhoto(PhotoAsset asset, bool panorama,
                                                                    CancelToken token = {});
    // Filled to `targetSize`; null when there is none. Runs to its end: the token only lets an
    // image provider give up early.
    [[nodiscard]] QCoro::Task<QImage> loadThumbnail(MediaRef item, QSize targetSize, CancelToken token = {});
    [[nodiscard]] std::optional<QSize> pixelSize(const QString &localIdentifier) const;

private:
    const LoaderContext &m_context;
};

} // namespace tavrino
