// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MonthDay.h"

#include <QDate>
#include <QLocale>

namespace tavrino {

// Formats a yearly day in German, whatever the user's locale; an impossible one such as 31
// February reads "31. 2.".
QString MonthDay::displayText() const
{
    const QDate date(2000, month, day);
    if (!date.isValid())
        return QString::number(day) + QStringLiteral(". ") + QString::number(month) + QLatin1Char('.');
    return QLocale(QLocale::German, QLocale::Germany).toString(date, u"d. MMM");
}

} // namespace tavrino
