// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QThreadPool>

#include <tuple>

namespace tavrino {

// Asking for the families fills the database; the list itself is dropped, and nobody is told when
// it is done.
void FontDatabaseWarmUp::start()
{
    QThreadPool::globalInstance()->start([] { std::ignore = QFontDatabase::families(); });
}

} // namespace tavrino
