// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/StageImage.h"

#include <QHash>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace tavrino {

namespace {

// The image node with the texture it draws, which the nodes drawing the same photo share; the last
// of them to go deletes it, on the render thread as nodes are.
class StageImageNode : public QSGNode
{
public:
    explicit StageImageNode(QSGImageNode *imageNode) : image(imageNode) { appendChildNode(imageNode); }
    // The image node goes before the texture it draws.
    ~StageImageNode() override { delete image; }
    Q_DISABLE_COPY_MOVE(StageImageNode)

    QSGImageNode *image;
    std::shared_ptr<QSGTexture> texture;
    qint64 imageKey = 0;
};

// The textures alive per window and image. Nodes are made while their window's GUI thread waits,
// but windows may render on threads of their own: the table is locked.
std::shared_ptr<QSGTexture> textureFor(QQuickWindow &window, const QImage &image)
{
    static QMutex mutex;
    static QHash<std::pair<const QQuickWindow *, qint64>, std::weak_ptr<QSGTexture>> textures;
    const QMutexLocker lock(&mutex);
    const std::pair<const QQuickWindow *, qint64> key(&window, image.cacheKey());
    if (std::shared_ptr<QSGTexture> shared = textures.value(key).lock())
        return shared;
    textures.removeIf([](const auto &entry) { return entry.value().expired(); });
    std::shared_ptr<QSGTexture> texture(window.createTextureFromImage(image));
    textures.insert(key, texture);
    return texture;
}

} // namespace

StageImage::StageImage(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void StageImage::setImage(const QImage &image)
{
    if (m_image.cacheKey() == image.cacheKey())
        return;
    m_image = image;
    update();
    emit imageChanged();
}

double StageImage::aspectRatio() const
{
    return m_image.isNull() ? 0.0 : double(m_image.width()) / m_image.height();
}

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
        return nullptr;
    }
    auto *node = static_cast<StageImageNode *>(oldNode);
    if (!node) {
        node = new StageImageNode(window()->createImageNode());
        node->image->setOwnsTexture(false);
        node->image->setFiltering(QSGTexture::Linear);
        node->image->setMipmapFiltering(QSGTexture::None);
    }
    if (node->imageKey != m_image.cacheKey()) {
        std::shared_ptr<QSGTexture> texture = textureFor(*window(), m_image);
        node->image->setTexture(texture.get());
        node->texture = std::move(texture);
        node->imageKey = m_image.cacheKey();
    }
    node->image->setRect(rect);
    return node;
}

} // namespace tavrino
