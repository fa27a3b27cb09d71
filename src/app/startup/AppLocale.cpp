// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/AppLocale.h"

namespace tavrino {

// Keeps de_AT as it is, turns en_US into de_DE, and makes the result the process default.
QLocale AppLocale::choose(const QLocale &system)
{
    return system.language() == QLocale::German ? system : QLocale(QLocale::German, QLocale::Germany);
}

void AppLocale::install()
{
    QLocale::setDefault(choose(QLocale::system()));
}

} // namespace tavrino
