// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QQuickAsyncImageProvider>

namespace tavrino {

class AssetLoader;

// Thumbnails for QML through the shared loader: "image://<provider>/<percent-encoded local
// identifier>", filled to the Image's sourceSize (160 x 160 when it sets none). Cancelled when
// the Image no longer needs it. With "?corners=<share>" the thumbnail comes cut to that size with
// its corners rounded by that share of its shorter side, transparent outside.
class ThumbnailImageProvider final : public QQuickAsyncImageProvider
{
public:
    explicit ThumbnailImageProvider(AssetLoader *loader);

    static constexpr int defaultSide = 160;
    static inline const QString cornersOption = QStringLiteral("corners");

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QPointer<AssetLoader> m_loader;
};

} // namespace tavrino
