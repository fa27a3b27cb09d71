// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/store/StoreError.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrino {

// Moves an unusable store file and its "-wal" and "-shm" companions aside, under one timestamped
// name in the same folder, so that a new store can be created without losing the old data. Only
// the newest few moved-aside stores are kept.
class StoreQuarantine
{
public:
    StoreQuarantine(QString storePath, int keep) : m_storePath(std::move(storePath)), m_keep(keep) {}

    // Moves the files that exist; the new name of the store file in `movedTo` (empty when there
    // was none).
    [[nodiscard]] std::optional<StoreError> moveAside(const QDateTime &now, QString *movedTo = nullptr) const;
    // Store files moved aside earlier, newest first.
    QStringList movedAsideStores() const;

private:
    void pruneOld() const;

    QString m_storePath;
    int m_keep;
};

} // namespace tavrino
