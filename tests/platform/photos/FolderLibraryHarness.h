// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/FolderPhotoLibrary.h"
#include "support/FakeClock.h"
#include "support/FakeScheduler.h"
#include "support/MediaFixtures.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tavrino::test {

// A folder library over a fixture tree in a temporary folder, with its own index and cache, a
// fake clock and scheduler, and a way to wait for its scans.
struct FolderLibraryHarness
{
    QTemporaryDir libraryDir;
    QTemporaryDir cacheDir;
    FixtureTree tree{libraryDir.path()};
    FakeClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC)};
    FakeScheduler scheduler{clock};
    std::unique_ptr<FolderPhotoLibrary> library;
    // The mount table the library reads; the process's own when empty.
    MountTableProvider mountTable;

    // A new library object; it starts from the stored library folder only when asked to.
    FolderPhotoLibrary &open(bool keepStoredRoot = false)
    {
        if (!keepStoredRoot)
            QSettings().remove(QStringLiteral("photos/libraryRoot"));
        FolderPhotoLibrary::Options options;
        options.cacheDirectory = cacheDir.path();
        options.indexPath = cacheDir.path() + QStringLiteral("/index.sqlite");
        options.mountTable = mountTable;
        library = std::make_unique<FolderPhotoLibrary>(scheduler, clock, options);
        return *library;
    }

    // Chooses the fixture folder as the library and waits for the first scan.
    FolderPhotoLibrary &openScanned()
    {
        open();
        QSignalSpy finished(library.get(), &FolderPhotoLibrary::scanFinished);
        library->setLibraryRoot(libraryDir.path());
        if (finished.isEmpty())
            finished.wait(60000);
        return *library;
    }

    // Rescans and returns the change it announced (empty when none).
    PhotoLibraryChange rescan()
    {
        QSignalSpy finished(library.get(), &FolderPhotoLibrary::scanFinished);
        QSignalSpy changed(library.get(), &PhotoLibrary::libraryDidChange);
        library->rescan();
        // A scan that a file-system change started may still run; the one asked for here follows
        // it, so wait until no scan is left.
        while (library->isScanning() && finished.wait(60000)) {
        }
        return changed.isEmpty() ? PhotoLibraryChange{} : changed.first().first().value<PhotoLibraryChange>();
    }
};

inline QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace tavrino::test
