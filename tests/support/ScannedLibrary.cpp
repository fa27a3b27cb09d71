// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScannedLibrary.h"

#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

namespace tavrino::test {

// Opens a library on `root` and blocks, with the event loop running, until its first scan reports
// its end or the time is up.
std::unique_ptr<FolderPhotoLibrary> openScannedLibrary(const QString &root, const QString &cacheDir, int timeoutMs)
{
    QSettings().remove(QStringLiteral("photos/libraryRoot"));
    FolderPhotoLibrary::Options options;
    options.cacheDirectory = QDir(cacheDir).filePath(QStringLiteral("library"));
    options.indexPath = QDir(cacheDir).filePath(QStringLiteral("index.sqlite"));
    auto library = std::make_unique<FolderPhotoLibrary>(Scheduler::system(), Clock::system(), options);
    // The spy must exist before setLibraryRoot(), or a scan that ends within that call would be
    // missed.
    QSignalSpy scanned(library.get(), &FolderPhotoLibrary::scanFinished);
    library->setLibraryRoot(root);
    // wait() only notices new signals, so one already recorded has to be checked first.
    if (scanned.isEmpty() && !scanned.wait(timeoutMs))
        return nullptr;
    return library;
}

} // namespace tavrino::test
