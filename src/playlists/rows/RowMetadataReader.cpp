// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/RowMetadataReader.h"

#include "platform/photos/PhotoLibrary.h"

namespace tavrino {

// Gathers identifiers into one pending batch and reads it on a pool of one thread. The first
// read() of a batch queues startPending(), later ones join it, and all share the future of one
// promise. startPending() hands identifiers and promise to the worker, which calls readAll() and
// finishes the promise.
RowMetadataReader::RowMetadataReader(const PhotoLibrary &library, QObject *parent) : QObject(parent), m_library(library)
{
    // One query at a time: the library serialises its index queries anyway, and a second worker
    // would only hold the GUI thread's own queries up longer.
    m_pool.setMaxThreadCount(1);
}

RowMetadataReader::~RowMetadataReader()
{
    // The worker uses the library by pointer, so a running query must end first. A batch whose
    // queued start never ran then gets its empty result here.
    m_pool.waitForDone();
    if (m_pending) {
        m_pending->addResult(Batch());
        m_pending->finish();
    }
}

QFuture<RowMetadataReader::Batch> RowMetadataReader::read(const QString &localIdentifier)
{
    if (!m_pending) {
        m_pending = std::make_shared<QPromise<Batch>>();
        m_pending->start();
        QMetaObject::invokeMethod(this, &RowMetadataReader::startPending, Qt::QueuedConnection);
    }
    m_pendingIdentifiers << localIdentifier;
    return m_pending->future();
}

void RowMetadataReader::startPending()
{
    if (!m_pending)
        return;
    // Emptying both members makes the next read() open a new batch.
    m_pool.start([library = &m_library, identifiers = std::exchange(m_pendingIdentifiers, {}),
                  promise = std::exchange(m_pending, {})] {
        promise->addResult(readAll(*library, identifiers));
        promise->finish();
    });
}

RowMetadataReader::Batch RowMetadataReader::readAll(const PhotoLibrary &library, const QStringList &localIdentifiers)
{
    Batch found;
    for (const PhotoAsset &asset : library.fetchAssets(localIdentifiers)) {
        Found one;
        one.metadata = MediaItemMetadata::of(asset);
        if (asset.location && asset.location->isValid())
            one.coordinate = asset.location;
        // An identifier without an asset gets no entry at all.
        found.insert(asset.localIdentifier, one);
    }
    return found;
}

} // namespace tavrino
