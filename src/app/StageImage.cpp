// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StageImage.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace tavrino {

// Draws one image centred in the item at its own aspect ratio, through a scene graph texture node.
// setImage() stores the image, marks it dirty and asks for a repaint; updatePaintNode() then
// uploads it. Without the flag set here, Qt Quick would not call updatePaintNode().
StageImage::StageImage(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void StageImage::setImage(const QImage &image)
{
    if (m_image.cacheKey() == image.cacheKey())
        return;
    m_image = image;
    m_imageDirty = true;
    update();
    emit imageChanged();
}

double StageImage::aspectRatio() const
{
    return m_image.isNull() ? 0.0 : double(m_image.width()) / m_image.height();
}

// A 4000 x 3000 image in 1920 x 1080 becomes 1440 x 1080 at x = 240, y = 0.
QRectF StageImage::fittedRect(QSizeF imageSize, QSizeF bounds)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF fitted = imageSize.scaled(bounds, Qt::KeepAspectRatio);
    return {QPointF((bounds.width() - fitted.width()) / 2, (bounds.height() - fitted.height()) / 2), fitted};
}

QSGNode *StageImage::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const QRectF rect = fittedRect(m_image.size(), size());
    if (rect.isEmpty()) {
        delete oldNode;
        m_imageDirty = true;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it gets another or is destroyed.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setMipmapFiltering(QSGTexture::None);
        m_imageDirty = true;
    }
    // A mere resize skips the upload and only moves the rectangle.
    if (m_imageDirty) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageDirty = false;
    }
    node->setRect(rect);
    return node;
}

} // namespace tavrino
