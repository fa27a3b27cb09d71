// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/FolderPhotoLibrary.h"

#include <memory>

namespace tavrino::test {

// A folder library over `root` on the system clock, its index and caches in `cacheDir`, once its
// first scan has finished; null when the scan takes longer than `timeoutMs`. The library root a
// run before remembered in the settings is forgotten first.
[[nodiscard]] std::unique_ptr<FolderPhotoLibrary> openScannedLibrary(const QString &root, const QString &cacheDir,
                                                                     int timeoutMs);

} // namespace tavrino::test
