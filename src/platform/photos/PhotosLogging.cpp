// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotosLogging.h"

namespace tavrino {

// Defines two logging categories that by default drop messages below info level.
Q_LOGGING_CATEGORY(lcPhotoLibrary, "PhotoLibrary", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPhotoScanner, "PhotoScanner", QtInfoMsg)

} // namespace tavrino
