// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"

#include <QImage>
#include <QMutex>
#include <QQuickImageResponse>
#include <QSize>

namespace tavrino {

// One thumbnail on its way to a QML Image. Created on the image loader's thread, filled on the
// GUI thread; cancel() stops waiting for the library. Given a corner radius, the image loader's
// thread cuts it to `size` with rounded, transparent corners when it takes the texture.
class ThumbnailResponse final : public QQuickImageResponse
{
    Q_OBJECT

public:
    ThumbnailResponse() = default;
    ThumbnailResponse(QSize size, qreal cornerRadius) : m_size(size), m_cornerRadius(cornerRadius) {}

    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    void cancel() override;

    CancelToken token() const { return m_cancel.token(); }
    // Stores the image (null: none) and announces the end; only the first call counts.
    void finish(const QImage &image);

private:
    mutable QMutex m_mutex;
    QImage m_image;
    QSize m_size;
    qreal m_cornerRadius = 0;
    bool m_finished = false;
    CancelSource m_cancel;
};

} // namespace tavrino
