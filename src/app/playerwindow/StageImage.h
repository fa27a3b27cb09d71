// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// A decoded photo drawn at its aspect ratio, fitted into the item and centred; an empty image
// draws nothing. The photo goes to the GPU once per image and window, not per frame nor per item:
// every StageImage of a window showing the same image draws the one texture, so a layer that
// comes in with a photo drawn ahead of its turn, or a leaving layer handed back the photo it
// showed, uploads nothing. QML knows no QImage type, so the image travels as a variant holding one.
class StageImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    // Width over height; 0 without an image.
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY imageChanged)

public:
    explicit StageImage(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QVariant imageValue() const { return m_image; }
    void setImageValue(const QVariant &image) { setImage(image.value<QImage>()); }
    [[nodiscard]] double aspectRatio() const;

    // The rectangle the image takes in an item of `bounds` size; empty without an image.
    [[nodiscard]] static QRectF fittedRect(QSizeF imageSize, QSizeF bounds);

signals:
    void imageChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    QImage m_image;
};

} // namespace tavrino
