// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppLog.h"

namespace tavrino {

Q_LOGGING_CATEGORY(lcApp, "App")

} // namespace tavrino
