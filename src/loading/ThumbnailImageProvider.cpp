// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/ThumbnailImageProvider.h"

#include "loading/AssetLoader.h"
#include "loading/ThumbnailResponse.h"

#include <QUrl>

namespace tavrino {

ThumbnailImageProvider::ThumbnailImageProvider(AssetLoader *loader) : m_loader(loader) {}

QQuickImageResponse *ThumbnailImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ThumbnailResponse;
    const QString localIdentifier = QUrl::fromPercentEncoding(id.toUtf8());
    QSize size = requestedSize;
    if (size.width() <= 0 && size.height() <= 0)
        size = QSize(defaultSide, defaultSide);
    else if (size.width() <= 0)
        size.setWidth(size.height());
    else if (size.height() <= 0)
        size.setHeight(size.width());
    QPointer<ThumbnailResponse> guard(response);
    const CancelToken token = response->token();
    const QPointer<AssetLoader> loader = m_loader;
    if (!loader) {
        response->finish(QImage());
        return response;
    }
    // The loader lives on the GUI thread; this call comes from the image loader's thread.
    QMetaObject::invokeMethod(
        loader,
        [loader, guard, localIdentifier, size, token] {
            if (!loader || token.isCancelled()) {
                if (guard)
                    guard->finish(QImage());
                return;
            }
            loader->loadThumbnail(MediaRef{localIdentifier, MediaKind::photo}, size, token)
                .then([guard](const QImage &image) {
                    if (guard)
                        guard->finish(image);
                });
        },
        Qt::QueuedConnection);
    return response;
}

} // namespace tavrino
