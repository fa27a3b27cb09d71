// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/IndexRecord.h"
#include "platform/photos/PhotoLibraryChange.h"
#include "platform/system/CancelToken.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavrino {

class PhotoIndex;

// Brings the index up to date with the library folder: lists the tree, reads only the files that
// are new or whose size or mtime changed, pairs Live Photos, and writes the difference in one
// transaction. Runs on a worker thread and reads files in a pool of its own.
class LibraryScanner
{
public:
    struct Outcome
    {
        bool rootReadable = false;
        bool written = false;
        bool cancelled = false;
        PhotoLibraryChange change;
        QStringList directories;
        int examined = 0;
    };

    using ProgressHandler = std::function<void(int examined, int found)>;

    // `nowMs` stamps files seen for the first time (on the first scan of a library, their mtime
    // when that is earlier); `threads` 0 means one per core.
    static Outcome scan(const QString &root, PhotoIndex &index, qint64 nowMs, const CancelToken &token,
        const ProgressHandler &progress = {}, int threads = 0);

    // Identifies screenshots by name: what desktop and phone tools call their captures.
    static bool looksLikeScreenshotName(const QString &fileName);
    // A lens model that names a front camera.
    static bool looksLikeFrontCamera(const QString &lensModel);
    // The longest clip that still pairs with a same-stem still as a Live Photo, in seconds.
    static constexpr double livePhotoClipLimit = 5.0;
};

} // namespace tavrino
