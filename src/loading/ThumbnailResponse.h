// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"

#include <QImage>
#include <QMutex>
#include <QQuickImageResponse>

namespace tavrino {

// One thumbnail on its way to a QML Image. Created on the image loader's thread, filled on the
// GUI thread; cancel() stops waiting for the library.
class ThumbnailResponse final : public QQuickImageResponse
{
    Q_OBJECT

public:
    ThumbnailResponse() = default;

    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    void cancel() override;

    CancelToken token() const { return m_cancel.token(); }
    // Stores the image (null: none) and announces the end; only the first call counts.
    void finish(const QImage &image);

private:
    mutable QMutex m_mutex;
    QImage m_image;
    bool m_finished = false;
    CancelSource m_cancel;
};

} // namespace tavrino
