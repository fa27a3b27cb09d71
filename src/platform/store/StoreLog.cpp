// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/store/StoreLog.h"

namespace tavrino {

Q_LOGGING_CATEGORY(lcStore, "Store")

} // namespace tavrino
