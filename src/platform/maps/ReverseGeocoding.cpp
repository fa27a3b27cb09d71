// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/maps/ReverseGeocoding.h"

#include <QStringList>

namespace tavrino {

// Trims both names and joins those left non-empty, city first, so a blank region gives just the
// city without a trailing comma.
QString ReverseGeocoding::formatPlaceName(const QString &city, const QString &region)
{
    QStringList parts;
    for (const QString &part : {city, region}) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace tavrino
