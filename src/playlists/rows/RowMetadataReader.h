// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItemMetadata.h"
#include "platform/geo/GeoCoordinate.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace tavrino {

class PhotoLibrary;

// Reads the metadata of list rows from the library on a worker thread of its own, the rows made in
// one turn of the event loop in one query: a list scrolled fast makes many rows a frame, and an
// index query each on the GUI thread cost frames. Nothing is kept: a row made again reads again.
class RowMetadataReader : public QObject
{
    Q_OBJECT

public:
    struct Found
    {
        // None when no asset has the identifier.
        std::optional<MediaItemMetadata> metadata;
        // Only for an asset with a valid location.
        std::optional<GeoCoordinate> coordinate;
    };
    using Batch = QHash<QString, Found>;

    // `library` must outlive the reader; the reader waits for its query as it goes.
    explicit RowMetadataReader(const PhotoLibrary &library, QObject *parent = nullptr);
    ~RowMetadataReader() override;

    // The batch that will hold `localIdentifier`, read once the event loop turns; it always ends
    // with one result, empty when the reader went first.
    [[nodiscard]] QFuture<Batch> read(const QString &localIdentifier);

    // What the library knows of each identifier; safe on any thread.
    [[nodiscard]] static Batch readAll(const PhotoLibrary &library, const QStringList &localIdentifiers);

private:
    void startPending();

    const PhotoLibrary &m_library;
    QThreadPool m_pool;
    QStringList m_pendingIdentifiers;
    std::shared_ptr<QPromise<Batch>> m_pending;
};

} // namespace tavrino
