// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/GermanHoliday.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QObject>
#include <QTimeZone>

#include <QtTest>

using namespace tavrino;

// Checks the table of German holidays and the instants at which they begin in a given year and
// time zone. Before the other tests, a CSV file of expected dates is read into a shared list,
// which the large comparison then walks once per zone; if that loading fails, Qt Test runs none of
// the tests. Smaller tables pin down single UTC instants, Easter, the day of repentance and days
// that do not exist. The last test switches the process time zone to check the default argument.
Q_DECLARE_METATYPE(tavrino::GermanHoliday)

class GermanHolidayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tableHoldsTheRowsInDisplayOrder_data();
    void tableHoldsTheRowsInDisplayOrder();
    void datesMatchIndependentReference_data();
    void datesMatchIndependentReference();
    void holidaysStartAtTheFirstInstantOfTheirDay_data();
    void holidaysStartAtTheFirstInstantOfTheirDay();
    void easterSundayMatchesKnownDates_data();
    void easterSundayMatchesKnownDates();
    void repentanceDayIsTheWednesdayBeforeThe23rd_data();
    void repentanceDayIsTheWednesdayBeforeThe23rd();
    void daysTheYearOrZoneLacksAreLeftOut_data();
    void daysTheYearOrZoneLacksAreLeftOut();
    void defaultZoneIsTheProcessZone();

private:
    // One line of the CSV file: a year, a holiday key and the local dates on which that holiday
    // falls.
    struct ReferenceRow
    {
        int year = 0;
        QString key;
        QList<QDate> dates;
    };
    // Filled once by initTestCase and only read afterwards.
    QList<ReferenceRow> m_reference;
};

namespace {

// Both bounds are inclusive, so the reference spans 201 years.
constexpr int firstReferenceYear = 1900;
constexpr int lastReferenceYear = 2100;

// Writes instants as local times of the zone, so that a mismatch message shows at which hour a day
// was thought to begin.
QString describe(const QList<QDateTime> &instants, const QTimeZone &zone)
{
    QStringList parts;
    for (const QDateTime &instant : instants)
        parts << instant.toTimeZone(zone).toString(Qt::ISODate);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test calls this slot by its name, once, before the first test.
void GermanHolidayTest::initTestCase()
{
    QFile file(test::sourceDir() + QStringLiteral("/tests/library/data/german_holidays_1900_2100.csv"));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    // This also consumes the header, so the loop below starts at the first data row.
    QCOMPARE(file.readLine().trimmed(), QByteArray("year,key,dates"));
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        // QCOMPARE leaves the function on a mismatch, so the three indexes below stay in range.
        QCOMPARE(fields.size(), 3);
        ReferenceRow row{fields[0].toInt(), QString::fromLatin1(fields[1]), {}};
        // A holiday of several days lists them in one field, separated by spaces. Text that is no
        // date becomes an invalid QDate, which later shows up as a mismatch.
        for (const QByteArray &date : fields[2].split(' '))
            row.dates << QDate::fromString(QString::fromLatin1(date), Qt::ISODate);
        m_reference << row;
    }
    // Catches a shortened file or a changed table: 201 years times 21 holidays make 4221 rows.
    QCOMPARE(m_reference.size(), (lastReferenceYear - firstReferenceYear + 1) * GermanHoliday::all().size());
}

void GermanHolidayTest::tableHoldsTheRowsInDisplayOrder_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNationwide");
    QTest::addColumn<bool>("isVariable");
    QTest::addColumn<QList<MonthDay>>("fixedDays");

    // The isVariable column is derived: a row without fixed days is expected to be variable. The
    // key doubles as the row's name in the test output.
    const auto add = [](int row, const char *key, const char *name, bool nationwide, QList<MonthDay> days) {
        QTest::newRow(key) << row << QString::fromUtf8(key) << QString::fromUtf8(name) << nationwide << days.isEmpty()
                           << days;
    };
    add(0, "newYear", "Neujahr", true, {{1, 1}});
    add(1, "epiphany", "Heilige Drei Könige", false, {{1, 6}});
    add(2, "internationalWomensDay", "Internationaler Frauentag", false, {{3, 8}});
    add(3, "maundyThursday", "Gründonnerstag", false, {});
    add(4, "goodFriday", "Karfreitag", true, {});
    add(5, "easterSunday", "Ostersonntag", false, {});
    add(6, "easterMonday", "Ostermontag", true, {});
    add(7, "laborDay", "Tag der Arbeit", true, {{5, 1}});
    add(8, "ascensionDay", "Christi Himmelfahrt", true, {});
    add(9, "whitSunday", "Pfingstsonntag", false, {});
    add(10, "whitMonday", "Pfingstmontag", true, {});
    add(11, "corpusChristi", "Fronleichnam", false, {});
    add(12, "augsburgerPeaceFestival", "Augsburger Friedensfest", false, {{8, 8}});
    add(13, "assumptionDay", "Mariä Himmelfahrt", false, {{8, 15}});
    add(14, "worldChildrensDay", "Weltkindertag", false, {{9, 20}});
    add(15, "germanUnityDay", "Tag der Deutschen Einheit", true, {{10, 3}});
    add(16, "reformationDay", "Reformationstag", false, {{10, 31}});
    add(17, "allSaintsDay", "Allerheiligen", false, {{11, 1}});
    add(18, "repentanceDay", "Buß- und Bettag", false, {});
    // One table row stands for three days, so dates() returns three instants for this key.
    add(19, "christmas", "Weihnachten", true, {{12, 24}, {12, 25}, {12, 26}});
    add(20, "newYearsEve", "Silvester", false, {{12, 31}});
}

void GermanHolidayTest::tableHoldsTheRowsInDisplayOrder()
{
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, isNationwide);
    QFETCH(bool, isVariable);
    QFETCH(QList<MonthDay>, fixedDays);

    // Together with the row numbers 0 to 20 above, this makes an added holiday fail here until the
    // expectations include it.
    QCOMPARE(GermanHoliday::all().size(), 21);
    // This has to be a reference, because its address is compared below.
    const GermanHoliday &holiday = GermanHoliday::all().at(row);
    QCOMPARE(holiday.key, key);
    QCOMPARE(holiday.name, name);
    QCOMPARE(holiday.isNationwide, isNationwide);
    QCOMPARE(holiday.isVariable, isVariable);
    QCOMPARE(holiday.fixedDays, fixedDays);
    // The lookup must return a pointer to the table's own element, not to an equal copy.
    QCOMPARE(GermanHoliday::find(key), &holiday);
    // Keys are case-sensitive, and an unknown key gives a null pointer.
    QCOMPARE(GermanHoliday::find(key.toUpper()), nullptr);
}

void GermanHolidayTest::datesMatchIndependentReference_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    // Tells whether at least one holiday in the reference years begins later than 00:00 in the
    // zone.
    QTest::addColumn<bool>("someDaysStartLate");

    QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin") << false;
    // Santiago springs forward at midnight, but on none of these holidays from 1900 to 2100.
    QTest::newRow("America/Santiago") << QByteArray("America/Santiago") << false;
    // Beirut springs forward at midnight on 1 May in many years and on Easter Sunday when it is
    // the last Sunday of March: those days start at 01:00.
    QTest::newRow("Asia/Beirut") << QByteArray("Asia/Beirut") << true;
    // Havana and the Azores skip midnight in spring and repeat it in autumn (Allerheiligen 2015
    // in Havana, Reformationstag 2021 on the Azores): a day begins at the first of two midnights.
    QTest::newRow("America/Havana") << QByteArray("America/Havana") << true;
    QTest::newRow("Atlantic/Azores") << QByteArray("Atlantic/Azores") << true;
}

// Each instant must lie on the expected local day and be its first instant: a millisecond
// earlier is still the day before, whatever the clock reads at that moment.
void GermanHolidayTest::datesMatchIndependentReference()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(bool, someDaysStartLate);
    const QTimeZone zone(zoneId);
    QVERIFY(zone.isValid());

    // Mismatches are collected instead of ending the test at the first, so one run lists them all.
    QStringList mismatches;
    int lateStarts = 0;
    for (const ReferenceRow &row : std::as_const(m_reference)) {
        const GermanHoliday *holiday = GermanHoliday::find(row.key);
        // An unknown key ends the test here, before the pointer is used.
        QVERIFY2(holiday, qPrintable(row.key));
        const QList<QDateTime> dates = GermanHoliday::dates(*holiday, row.year, zone);
        // The sizes are compared first, so the index into row.dates stays in range; the loop stops
        // at the first day that differs.
        bool matches = dates.size() == row.dates.size();
        for (qsizetype i = 0; matches && i < dates.size(); ++i) {
            const QDateTime local = dates[i].toTimeZone(zone);
            // The second condition rejects the second of two midnights. In Havana on 1 November
            // 2015 that would be 05:00 UTC, and a millisecond earlier the clock reads 00:59:59.999
            // on the same day, not on 31 October.
            matches = local.date() == row.dates[i]
                && dates[i].addMSecs(-1).toTimeZone(zone).date() == row.dates[i].addDays(-1);
            if (local.time() != QTime(0, 0))
                ++lateStarts;
        }
        if (!matches)
            mismatches << QStringLiteral("%1 %2: %3").arg(row.key).arg(row.year).arg(describe(dates, zone));
    }

    QCOMPARE(mismatches, QStringList());
    // Shows that the late starts really occur in the zones meant to cover them, and in none of the
    // others. Without this, a zone database lacking those changes would go unnoticed.
    QCOMPARE(lateStarts > 0, someDaysStartLate);
}

void GermanHolidayTest::holidaysStartAtTheFirstInstantOfTheirDay_data()
{
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("year");
    // Expected instants in UTC, separated by spaces and in ascending order.
    QTest::addColumn<QString>("starts");
    // Berlin is at UTC+1 by then, so its midnight is 23:00 UTC on the evening before.
    QTest::newRow("Berlin, Allerheiligen") << QByteArray("Europe/Berlin") << QStringLiteral("allSaintsDay") << 2015
                                           << QStringLiteral("2015-10-31T23:00:00Z");
    // The first midnight is still at UTC-4, hence 04:00 UTC; the second, at UTC-5, would be 05:00
    // UTC.
    QTest::newRow("Havana, Allerheiligen at the first midnight")
        << QByteArray("America/Havana") << QStringLiteral("allSaintsDay") << 2015
        << QStringLiteral("2015-11-01T04:00:00Z");
    // At 05:00 UTC the clock jumps from 00:00 to 01:00, so the day begins at 01:00 local time.
    QTest::newRow("Havana, Frauentag after the skipped midnight")
        << QByteArray("America/Havana") << QStringLiteral("internationalWomensDay") << 2015
        << QStringLiteral("2015-03-08T05:00:00Z");
    // The first midnight is at UTC+0. An hour later the clock returns to 00:00 at UTC-1, which
    // must not count as the start.
    QTest::newRow("Azores, Reformationstag at the first midnight")
        << QByteArray("Atlantic/Azores") << QStringLiteral("reformationDay") << 2021
        << QStringLiteral("2021-10-31T00:00:00Z");
    // At 01:00 UTC the clock jumps from 00:00 to 01:00, and that instant opens the day.
    QTest::newRow("Azores, Ostersonntag after the skipped midnight")
        << QByteArray("Atlantic/Azores") << QStringLiteral("easterSunday") << 2024
        << QStringLiteral("2024-03-31T01:00:00Z");
    // An ordinary winter case at UTC-1: three midnights at 01:00 UTC, returned in date order.
    QTest::newRow("Azores, Weihnachten") << QByteArray("Atlantic/Azores") << QStringLiteral("christmas") << 2024
                                         << QStringLiteral("2024-12-24T01:00:00Z 2024-12-25T01:00:00Z "
                                                           "2024-12-26T01:00:00Z");
}

void GermanHolidayTest::holidaysStartAtTheFirstInstantOfTheirDay()
{
    QFETCH(QByteArray, zoneId);
    QFETCH(QString, key);
    QFETCH(int, year);
    QFETCH(QString, starts);
    const GermanHoliday *holiday = GermanHoliday::find(key);
    QVERIFY(holiday);
    QList<QDateTime> expected;
    for (const QString &start : starts.split(QLatin1Char(' ')))
        expected << QDateTime::fromString(start, Qt::ISODate);
    // QDateTime compares instants, so expected values in UTC can equal results held in the local
    // zone.
    QCOMPARE(GermanHoliday::dates(*holiday, year, QTimeZone(zoneId)), expected);
}

void GermanHolidayTest::easterSundayMatchesKnownDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");

    QTest::newRow("2000") << 2000 << 4 << 23;
    QTest::newRow("2019") << 2019 << 4 << 21;
    QTest::newRow("2024") << 2024 << 3 << 31;
    QTest::newRow("2025") << 2025 << 4 << 20;
    QTest::newRow("2038, latest possible") << 2038 << 4 << 25;
    QTest::newRow("2285, earliest possible") << 2285 << 3 << 22;
    QTest::newRow("1583, first Gregorian") << 1583 << 4 << 10;
    QTest::newRow("4099") << 4099 << 4 << 19;
}

void GermanHolidayTest::easterSundayMatchesKnownDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);

    // Easter is computed from the year alone, as plain calendar numbers; no time zone takes part.
    const GermanHoliday::DateComponents easter = GermanHoliday::easterSundayComponents(year);
    QCOMPARE(easter.year, year);
    QCOMPARE(easter.month, month);
    QCOMPARE(easter.day, day);
}

void GermanHolidayTest::repentanceDayIsTheWednesdayBeforeThe23rd_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("date");

    // The 23rd is a Saturday, so the Wednesday before it is the 20th.
    QTest::newRow("2024") << 2024 << QDate(2024, 11, 20);
    // "Before" is strict: when the 23rd itself is a Wednesday, the day falls a full week earlier.
    // This is the earliest possible date.
    QTest::newRow("2022, 23rd a Wednesday") << 2022 << QDate(2022, 11, 16);
    // The 23rd is a Thursday, which gives the latest possible date, the 22nd.
    QTest::newRow("2023, 22nd a Wednesday") << 2023 << QDate(2023, 11, 22);
    QTest::newRow("2025") << 2025 << QDate(2025, 11, 19);
}

void GermanHolidayTest::repentanceDayIsTheWednesdayBeforeThe23rd()
{
    QFETCH(int, year);
    QFETCH(QDate, date);
    const QTimeZone berlin("Europe/Berlin");

    const std::optional<QDateTime> repentanceDay = GermanHoliday::repentanceDayDate(year, berlin);
    // The result is an optional, so it is checked before it is dereferenced.
    QVERIFY(repentanceDay);
    QCOMPARE(*repentanceDay, date.startOfDay(berlin));
}

void GermanHolidayTest::daysTheYearOrZoneLacksAreLeftOut_data()
{
    QTest::addColumn<GermanHoliday>("holiday");
    QTest::addColumn<int>("year");
    QTest::addColumn<QByteArray>("zoneId");
    QTest::addColumn<QList<QDate>>("expected");

    // Builds a holiday that is not in the table. That works because dates() takes the row itself
    // and not a key.
    const auto fixed = [](QList<MonthDay> days) {
        return GermanHoliday{QStringLiteral("test"), QStringLiteral("Test"), false, false, std::move(days)};
    };
    const QByteArray berlin("Europe/Berlin");

    // Only the missing day drops out; its neighbours stay.
    QTest::newRow("29 Feb in a common year")
        << fixed({{2, 28}, {2, 29}, {3, 1}}) << 2023 << berlin << QList<QDate>{{2023, 2, 28}, {2023, 3, 1}};
    QTest::newRow("29 Feb in a leap year") << fixed({{2, 29}}) << 2024 << berlin << QList<QDate>{{2024, 2, 29}};
    QTest::newRow("29 Feb in 1900, not a leap year") << fixed({{2, 29}}) << 1900 << berlin << QList<QDate>{};
    // If 31 April rolled over, 1 May would appear twice in the result.
    QTest::newRow("31 April never rolls into May")
        << fixed({{4, 31}, {5, 1}}) << 2024 << berlin << QList<QDate>{{2024, 5, 1}};
    QTest::newRow("month 13 and day 0") << fixed({{13, 1}, {1, 0}}) << 2024 << berlin << QList<QDate>{};
    QTest::newRow("year 0 does not exist") << fixed({{1, 1}}) << 0 << berlin << QList<QDate>{};
    // Samoa moved across the date line and skipped 30 December 2011 altogether.
    QTest::newRow("day the zone skips") << fixed({{12, 29}, {12, 30}, {12, 31}}) << 2011 << QByteArray("Pacific/Apia")
                                        << QList<QDate>{{2011, 12, 29}, {2011, 12, 31}};
    // A variable row whose key has no rule yields an empty list, not a failure.
    QTest::newRow("variable key without a rule")
        << GermanHoliday{QStringLiteral("midsummer"), QStringLiteral("Mittsommer"), false, true, {}} << 2024 << berlin
        << QList<QDate>{};
    // With isVariable set, the key picks the rule and the fixed 1 January is ignored: only Easter
    // Sunday, 31 March 2024, comes out.
    QTest::newRow("variable row ignores fixed days")
        << GermanHoliday{QStringLiteral("easterSunday"), QStringLiteral("Ostersonntag"), false, true, {{1, 1}}} << 2024
        << berlin << QList<QDate>{{2024, 3, 31}};
}

void GermanHolidayTest::daysTheYearOrZoneLacksAreLeftOut()
{
    QFETCH(GermanHoliday, holiday);
    QFETCH(int, year);
    QFETCH(QByteArray, zoneId);
    QFETCH(QList<QDate>, expected);
    const QTimeZone zone(zoneId);

    QList<QDate> days;
    // Converting the starts back to local dates leaves the hour out of the comparison, but the
    // order and number of days still count.
    for (const QDateTime &start : GermanHoliday::dates(holiday, year, zone))
        days << start.toTimeZone(zone).date();
    QCOMPARE(days, expected);
}

void GermanHolidayTest::defaultZoneIsTheProcessZone()
{
    const GermanHoliday &christmas = *GermanHoliday::find(u"christmas");
    const QList<QDateTime> berlin = GermanHoliday::dates(christmas, 2024);
    // This holds only while the process runs in Europe/Berlin, so the test depends on that zone
    // being set before it starts.
    QCOMPARE(berlin, GermanHoliday::dates(christmas, 2024, QTimeZone("Europe/Berlin")));

    // From here to the end of the function the process zone is Santiago, so the same two-argument
    // call must follow it and not keep an earlier zone.
    test::ScopedTimeZone santiago("America/Santiago");
    const QList<QDateTime> chile = GermanHoliday::dates(christmas, 2024);
    QCOMPARE(chile, GermanHoliday::dates(christmas, 2024, QTimeZone("America/Santiago")));
    // Proves that the two zones can be told apart: 24 December begins at 23:00 UTC the day before
    // in Berlin and at 03:00 UTC in Santiago.
    QVERIFY(chile.first() != berlin.first());
}

TAVRINO_TEST_MAIN(GermanHolidayTest)
#include "tst_germanholiday.moc"
