// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoLibraryChange.h"
#include "platform/photos/index/IndexRecord.h"
#include "platform/photos/mounts/MountClassifier.h"
#include "platform/photos/mounts/VanishedMounts.h"
#include "platform/system/CancelToken.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavrino {

class PhotoIndex;

// Brings the index up to date with the library folder: lists the tree, reads only the files that
// are new or whose size or mtime changed, pairs Live Photos, and writes the difference in one
// transaction. Runs on a worker thread and reads files in a pool of its own. Below a mount the
// index was built from and the mount table lacks now, nothing is added, changed or removed.
class LibraryScanner
{
public:
    struct [[nodiscard]] Outcome
    {
        bool rootReadable = false;
        bool written = false;
        bool cancelled = false;
        PhotoLibraryChange change;
        QStringList directories;
        int examined = 0;
        // The mount table as read after listing the tree, and the mounts missing from it.
        MountClassifier mounts;
        VanishedMounts vanished;
    };

    using ProgressHandler = std::function<void(int examined, int found)>;

    // `nowMs` stamps files seen for the first time (on the first scan of a library, their mtime
    // when that is earlier); `threads` 0 means one per core; the mount table is read before and
    // after listing the tree (MountClassifier::current when none is given).
    static Outcome scan(const QString &root, PhotoIndex &index, qint64 nowMs, const CancelToken &token,
                        const ProgressHandler &progress = {}, int threads = 0,
                        const MountTableProvider &mountTable = {});

    // Identifies screenshots by name: what desktop and phone tools call their captures.
    static bool looksLikeScreenshotName(const QString &fileName);
    // A lens model that names a front camera.
    static bool looksLikeFrontCamera(const QString &lensModel);
    // The longest clip that still pairs with a same-stem still as a Live Photo, in seconds.
    static constexpr double livePhotoClipLimit = 5.0;
};

} // namespace tavrino
