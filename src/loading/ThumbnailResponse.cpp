// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/ThumbnailResponse.h"

#include "loading/RoundedImage.h"

#include <QMutexLocker>

namespace tavrino {

// Passes one thumbnail between threads: finish() stores it under the mutex, and the texture and
// error getters read it under the same mutex.
QQuickTextureFactory *ThumbnailResponse::textureFactory() const
{
    QMutexLocker lock(&m_mutex);
    if (m_cornerRadius > 0)
        return QQuickTextureFactory::textureFactoryForImage(roundedImage(m_image, m_size, m_cornerRadius));
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

QString ThumbnailResponse::errorString() const
{
    QMutexLocker lock(&m_mutex);
    return m_finished && m_image.isNull() ? QStringLiteral("Kein Vorschaubild verf\u00fcgbar") : QString();
}

void ThumbnailResponse::cancel()
{
    m_cancel.cancel();
}

void ThumbnailResponse::finish(const QImage &image)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        m_image = image;
    }
    // Emitted after the lock is released, because a directly connected slot may call
    // textureFactory() or errorString(), which would block on this non-recursive mutex.
    emit finished();
}

} // namespace tavrino
