// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/ThumbnailImageProvider.h"

#include "loading/AssetLoader.h"
#include "loading/ThumbnailResponse.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tavrino {

// Answers QML image requests by handing each one to the AssetLoader on its own thread and
// returning a response that is filled later. The response's token carries a cancellation to the
// loader, and a guarded pointer keeps a late result from reaching a deleted response.
ThumbnailImageProvider::ThumbnailImageProvider(AssetLoader *loader) : m_loader(loader) {}

QQuickImageResponse *ThumbnailImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // A "?" of the identifier itself comes percent-encoded: the first one starts the options.
    const qsizetype optionsStart = id.indexOf(u'?');
    // Without a "?" the index is -1, for which left() returns the whole string.
    const QString localIdentifier = QUrl::fromPercentEncoding(id.left(optionsStart).toUtf8());
    const QUrlQuery options(optionsStart < 0 ? QString() : id.mid(optionsStart + 1));
    QSize size = requestedSize;
    if (size.width() <= 0 && size.height() <= 0)
        size = QSize(defaultSide, defaultSide);
    else if (size.width() <= 0)
        size.setWidth(size.height());
    else if (size.height() <= 0)
        size.setHeight(size.width());
    // A missing or unreadable share becomes 0, which leaves the corners square. At 0.5 a 160 x 100
    // thumbnail gets a radius of 50, so its short sides become half circles.
    const qreal cornerShare = std::clamp(options.queryItemValue(cornersOption).toDouble(), 0.0, 0.5);
    auto *response = new ThumbnailResponse(size, cornerShare * std::min(size.width(), size.height()));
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
            // Both can change while the call is queued. The response is still finished, since the
            // engine waits for finished() even after a cancellation.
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
