// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/StoreQuarantine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tavrino {

namespace {

// Renames a store file and its companions to one free, timestamped name, then deletes the oldest
// sets beyond the keep count. moveAside does the renames and ends with pruneOld, which takes its
// newest-first list from movedAsideStores. Nothing but the file names in the folder records what
// was moved.
const QString companionSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

QString marker()
{
    return QStringLiteral(".broken-");
}

} // namespace

std::optional<StoreError> StoreQuarantine::moveAside(const QDateTime &now, QString *movedTo) const
{
    // UTC and fixed-width fields make text order equal time order, which movedAsideStores sorts
    // by.
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    QString base = m_storePath + marker() + stamp;
    // A leftover companion also makes a name taken, or old and new files would mix. A second move
    // within the same millisecond gets `-2`.
    for (int attempt = 2; std::any_of(std::begin(companionSuffixes), std::end(companionSuffixes),
                                      [&](const QString &suffix) { return QFileInfo::exists(base + suffix); });
         ++attempt)
        base = m_storePath + marker() + stamp + QLatin1Char('-') + QString::number(attempt);

    if (movedTo)
        movedTo->clear();
    for (const QString &suffix : companionSuffixes) {
        const QString source = m_storePath + suffix;
        if (!QFileInfo(source).isFile())
            continue;
        QFile file(source);
        // A failed rename returns before pruneOld, so no older copy is deleted then.
        if (!file.rename(base + suffix)) {
            StoreError error;
            error.message = QStringLiteral("could not move %1 aside: %2").arg(source, file.errorString());
            return error;
        }
        if (suffix.isEmpty() && movedTo)
            *movedTo = base;
    }
    pruneOld();
    return std::nullopt;
}

QStringList StoreQuarantine::movedAsideStores() const
{
    const QFileInfo store(m_storePath);
    QDir folder = store.absoluteDir();
    // The pattern matches companions too, so they are filtered out below.
    QStringList names = folder.entryList({store.fileName() + marker() + QLatin1Char('*')}, QDir::Files, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) {
                                   return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm"));
                               }),
                names.end());
    // The timestamp sorts by time; a numbered twin of the same millisecond sorts after it.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a > b; });
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder.filePath(name);
    return paths;
}

void StoreQuarantine::pruneOld() const
{
    const QStringList stores = movedAsideStores();
    // With m_keep 3 and five stores, indexes 3 and 4 go. The result of the removal is ignored, as
    // a store may have no companions.
    for (qsizetype i = m_keep; i < stores.size(); ++i) {
        for (const QString &suffix : companionSuffixes)
            QFile::remove(stores[i] + suffix);
    }
}

} // namespace tavrino
