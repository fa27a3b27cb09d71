// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/ImageRelease.h"

#include <QThreadPool>

namespace tavrino {

namespace {

QThreadPool &releasePool()
{
    // Never destroyed: a release may be queued while the process exits, and the memory goes then
    // anyway.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("ImageRelease"));
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

} // namespace

void releaseImageOffThread(QImage image)
{
    if (image.sizeInBytes() < offThreadReleaseBytes)
        return;
    releasePool().start([image = std::move(image)]() mutable { image = QImage(); });
}

} // namespace tavrino
