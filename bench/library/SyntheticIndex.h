// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/index/PhotoIndex.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <random>

namespace tavrino::bench {

// An index in `folder` of `count` synthetic assets taken at random moments of 2000 to 2025, one in
// ten a video, one in five a favourite; the same assets for the same count. None when it cannot be
// written.
inline std::unique_ptr<PhotoIndex> syntheticIndex(const QString &folder, int count)
{
    std::unique_ptr<PhotoIndex> index = PhotoIndex::open(folder + QStringLiteral("/index.sqlite"), folder);
    if (!index)
        return nullptr;
    std::mt19937_64 random(26);
    const qint64 first = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 span = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - first;
    PhotoIndex::Update update;
    update.upserts.reserve(count);
    for (int i = 0; i < count; ++i) {
        IndexRecord record;
        record.dir = QStringLiteral("Ordner %1").arg(i / 500);
        record.name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        record.id = record.dir + QLatin1Char('/') + record.name;
        record.size = 1000;
        record.mtimeNs = 1;
        record.metadata.mediaType = random() % 10 == 0 ? MediaType::video : MediaType::image;
        record.metadata.format = QStringLiteral("jpeg");
        record.metadata.creationDate = QDateTime::fromMSecsSinceEpoch(first + qint64(random() % quint64(span)),
                                                                      Qt::UTC);
        record.metadata.favorite = random() % 5 == 0;
        update.upserts.append(record);
    }
    update.markComplete = true;
    if (!index->apply(update))
        return nullptr;
    return index;
}

} // namespace tavrino::bench
