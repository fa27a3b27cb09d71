// SPDX-License-Identifier: GPL-3.0-or-later
#include "make-demo-library/DemoLibraryWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrino::demo {

namespace {

// Keeps the suffix last, since the clip writer picks the container by it.
QString temporaryName(const QFileInfo &target)
{
    // Staying in the target's own folder keeps the later rename within one directory: `trip/a.mp4`
    // is first written as `trip/.partial-a.mp4`.
    return target.absoluteDir().filePath(QStringLiteral(".partial-") + target.fileName());
}

} // namespace

// Stops at the first failure with `error` set and the counts so far kept. Files already renamed
// into place remain, and the next run counts them as `present`.
DemoLibraryReport DemoLibraryWriter::write(const DemoLibraryPlan &plan, const QString &root)
{
    DemoLibraryReport report;
    const QDir base(root);
    for (const QString &folder : plan.emptyFolders()) {
        if (!base.mkpath(folder)) {
            report.error = QStringLiteral("Ordner „%1“ kann nicht angelegt werden").arg(base.filePath(folder));
            return report;
        }
    }
    for (const DemoFile &file : plan.files()) {
        const QFileInfo target(base.filePath(file.relativePath));
        if (target.exists()) {
            ++report.present;
            continue;
        }
        if (!base.mkpath(QFileInfo(file.relativePath).path())) {
            report.error = QStringLiteral("Ordner „%1“ kann nicht angelegt werden").arg(target.absolutePath());
            return report;
        }
        const QString partial = temporaryName(target);
        // A run that was cut off can leave this name behind, so it is cleared before writing.
        QFile::remove(partial);
        if (media::WriteResult result = file.write(partial); !result) {
            QFile::remove(partial);
            report.error = result.error;
            return report;
        }
        // QFile::rename does not replace an existing file, so one that appeared since the check
        // above ends the run instead of being overwritten.
        if (!QFile::rename(partial, target.filePath())) {
            QFile::remove(partial);
            report.error = QStringLiteral("„%1“ kann nicht angelegt werden").arg(target.filePath());
            return report;
        }
        ++report.written;
    }
    return report;
}

} // namespace tavrino::demo
