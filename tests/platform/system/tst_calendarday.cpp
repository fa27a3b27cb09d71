// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/CalendarDay.h"
#include "support/TestEnvironment.h"
#include "support/TestTimes.h"

#include <QObject>
#include <QtTest>

using namespace tavrino;
using test::utc;

// Checks where calendar days begin and end in zones whose clock changes fall on, near or away from
// midnight. The rows give a zone and a date with the expected instants in UTC; the test compares
// CalendarDay's start() and end() with them and checks that neighbouring days meet without a gap.
// A second table asks isStart() about single instants, among them both midnights of a day that has
// two.
class CalendarDayTest : public QObject
{
    Q_OBJECT

private slots:
    void dayRunsFromItsFirstInstantToTheNextDays_data();
    void dayRunsFromItsFirstInstantToTheNextDays();
    void startsAreRecognised_data();
    void startsAreRecognised();
};

void CalendarDayTest::dayRunsFromItsFirstInstantToTheNextDays_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    // Clock changes away from midnight leave midnight alone; the day is 23 or 25 hours long.
    QTest::newRow("Berlin, ordinary day") << QByteArray("Europe/Berlin") << QDate(2024, 9, 8)
                                          << utc("2024-09-07T22:00:00Z") << utc("2024-09-08T22:00:00Z");
    // From 23:00 to 22:00 UTC the next day is 23 hours: midnight is at UTC+1 before the change and
    // at UTC+2 after it.
    QTest::newRow("Berlin, clocks forward") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31)
                                            << utc("2024-03-30T23:00:00Z") << utc("2024-03-31T22:00:00Z");
    QTest::newRow("Berlin, clocks back") << QByteArray("Europe/Berlin") << QDate(2024, 10, 27)
                                         << utc("2024-10-26T22:00:00Z") << utc("2024-10-27T23:00:00Z");
    // Midnight skipped: the day begins at 01:00 and the day before ends there.
    QTest::newRow("Santiago, midnight skipped") << QByteArray("America/Santiago") << QDate(2024, 9, 8)
                                                << utc("2024-09-08T04:00:00Z") << utc("2024-09-09T03:00:00Z");
    // Ends at 04:00 UTC, the very instant the row above begins, and so lasts its full 24 hours.
    QTest::newRow("Santiago, day before the gap") << QByteArray("America/Santiago") << QDate(2024, 9, 7)
                                                  << utc("2024-09-07T04:00:00Z") << utc("2024-09-08T04:00:00Z");
    // 23:00 repeated on the Saturday: a 25-hour day, the Sunday's midnight happens once.
    QTest::newRow("Santiago, clocks back before midnight")
        << QByteArray("America/Santiago") << QDate(2024, 4, 6) << utc("2024-04-06T03:00:00Z")
        << utc("2024-04-07T04:00:00Z");
    QTest::newRow("Havana, midnight skipped") << QByteArray("America/Havana") << QDate(2015, 3, 8)
                                              << utc("2015-03-08T05:00:00Z") << utc("2015-03-09T04:00:00Z");
    // Midnight repeated: the day begins at the first of the two and lasts 25 hours.
    QTest::newRow("Havana, Allerheiligen") << QByteArray("America/Havana") << QDate(2015, 11, 1)
                                           << utc("2015-11-01T04:00:00Z") << utc("2015-11-02T05:00:00Z");
    // Ends at the first of the two midnights, not the second, which would be 05:00 UTC.
    QTest::newRow("Havana, day before the repeat") << QByteArray("America/Havana") << QDate(2015, 10, 31)
                                                   << utc("2015-10-31T04:00:00Z") << utc("2015-11-01T04:00:00Z");
    QTest::newRow("Azores, midnight skipped") << QByteArray("Atlantic/Azores") << QDate(2024, 3, 31)
                                              << utc("2024-03-31T01:00:00Z") << utc("2024-04-01T00:00:00Z");
    // At 01:00 UTC the clock goes from 01:00 back to 00:00, so this day also runs for 25 hours
    // from its first midnight.
    QTest::newRow("Azores, midnight repeated") << QByteArray("Atlantic/Azores") << QDate(2024, 10, 27)
                                               << utc("2024-10-27T00:00:00Z") << utc("2024-10-28T01:00:00Z");
    QTest::newRow("Azores, day before the repeat") << QByteArray("Atlantic/Azores") << QDate(2024, 10, 26)
                                                   << utc("2024-10-26T00:00:00Z") << utc("2024-10-27T00:00:00Z");
    // A whole day skipped at a date-line move: it has no start, and the day before ends where
    // the day after begins.
    QTest::newRow("Apia, day before the move") << QByteArray("Pacific/Apia") << QDate(2011, 12, 29)
                                               << utc("2011-12-29T10:00:00Z") << utc("2011-12-30T10:00:00Z");
    // The invalid start marks the missing day. Its end is the same instant as the end of the 29th,
    // so it takes up no time.
    QTest::newRow("Apia, skipped day") << QByteArray("Pacific/Apia") << QDate(2011, 12, 30) << QDateTime()
                                       << utc("2011-12-30T10:00:00Z");
    QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 2, 29) << utc("2024-02-29T00:00:00Z")
                         << utc("2024-03-01T00:00:00Z");
}

void CalendarDayTest::dayRunsFromItsFirstInstantToTheNextDays()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const QTimeZone timeZone(zone);
    QVERIFY(timeZone.isValid());

    const QDateTime first = CalendarDay::start(date, timeZone);
    // Compares validity first, so that a start made up for the skipped day fails here.
    QCOMPARE(first.isValid(), start.isValid());
    if (start.isValid()) {
        QCOMPARE(first.toUTC(), start);
        // Comparing two QDateTime values looks at the instant only, so the zone needs a check of
        // its own.
        QCOMPARE(first.timeZone(), timeZone);
        QCOMPARE(first.date(), date);
        // No earlier instant may belong to the day. Havana's second midnight would fail here: a
        // millisecond before it, it is still 1 November.
        QVERIFY(first.addMSecs(-1).toTimeZone(timeZone).date() < date);
        QCOMPARE(CalendarDay::firstInstantFrom(date, timeZone), first);
        QCOMPARE(CalendarDay::end(date.addDays(-1), timeZone), first);
    } else {
        // A day without a start passes on to the next one that has one: for 30 December in Apia
        // that is 10:00 UTC, when the 31st begins.
        QCOMPARE(CalendarDay::firstInstantFrom(date, timeZone).toUTC(), end);
    }
    const QDateTime last = CalendarDay::end(date, timeZone);
    QCOMPARE(last.toUTC(), end);
    // Later, but not always by one day: the 29th in Apia ends on the 31st.
    QVERIFY(last.date() > date);
    // The end is exclusive. Equality would be too strict for the skipped day, as the millisecond
    // before its end lies on the 29th.
    QVERIFY(last.addMSecs(-1).toTimeZone(timeZone).date() <= date);
}

void CalendarDayTest::startsAreRecognised_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<bool>("isStart");
    QTest::newRow("Berlin midnight") << QByteArray("Europe/Berlin") << utc("2024-10-26T22:00:00Z") << true;
    QTest::newRow("Berlin a second later") << QByteArray("Europe/Berlin") << utc("2024-10-26T22:00:01Z") << false;
    QTest::newRow("Santiago 01:00 after the gap")
        << QByteArray("America/Santiago") << utc("2024-09-08T04:00:00Z") << true;
    // Havana is at UTC-4 here and at UTC-5 an hour later, so the clock shows 00:00 in this row and
    // the next. A check of the time of day alone would accept both, and would reject Santiago's
    // 01:00.
    QTest::newRow("Havana first midnight") << QByteArray("America/Havana") << utc("2015-11-01T04:00:00Z") << true;
    QTest::newRow("Havana second midnight") << QByteArray("America/Havana") << utc("2015-11-01T05:00:00Z") << false;
    QTest::newRow("invalid") << QByteArray("Europe/Berlin") << QDateTime() << false;
}

void CalendarDayTest::startsAreRecognised()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(bool, isStart);
    // The instants are in UTC, so the zone decides the day: 22:00 on 26 October is midnight of the
    // 27th in Berlin.
    QCOMPARE(CalendarDay::isStart(instant, QTimeZone(zone)), isStart);
}

TAVRINO_TEST_MAIN(CalendarDayTest)
#include "tst_calendarday.moc"
