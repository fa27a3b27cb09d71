// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QQuickAsyncImageProvider>

namespace tavrino {

class AssetLoader;

// Thumbnails for QML through the shared loader: "image://<provider>/<percent-encoded local
// identifier>", filled to the Image's sourceSize (160 x 160 when it sets none). Cancelled when
// the Image no longer needs it.
class ThumbnailImageProvider final : public QQuickAsyncImageProvider
{
public:
    explicit ThumbnailImageProvider(AssetLoader *loader);

    static constexpr int defaultSide = 160;

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QPointer<AssetLoader> m_loader;
};

} // namespace tavrino
