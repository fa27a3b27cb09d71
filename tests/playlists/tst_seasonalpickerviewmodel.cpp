// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/GermanHoliday.h"
#include "playlists/menus/SeasonalPickerModels.h"
#include "playlists/menus/SeasonalPickerViewModel.h"

#include <QSignalSpy>
#include <QtTest>

// Drives a SeasonalPickerViewModel through toggles, setters and segment switches, and checks the
// rule it builds, its signals and the list models it exposes. The table test replays textual steps
// through apply(), then compares the chips and the rule after chipTexts() and describe() have
// flattened them to text. The other tests call the picker or its static helpers directly, some
// counting signals with QSignalSpy. Each picker is local to its test, so the tests share no state
// and may run in any order. Declaring the metatype lets the last test read a SeasonalRule back out
// of the QVariant a spy records.
Q_DECLARE_METATYPE(tavrino::SeasonalRule)

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// A step of a picker session: "day M D" toggles a day, "holiday KEY" a holiday, "type fixed" and
// "type holiday" switch the segment.
void apply(SeasonalPickerViewModel &picker, const QString &step)
{
    // A day step needs three words, the others two. "day 12 24" splits into "day", "12" and "24"
    // and becomes toggleDay(12, 24), month first.
    const QStringList words = step.split(u' ');
    // Any first word other than "day" or "holiday" lands in the type branch, where anything but
    // "holiday" selects the fixed days, so the spelling of a step matters.
    if (words.at(0) == u"day")
        picker.toggleDay(words.at(1).toInt(), words.at(2).toInt());
    else if (words.at(0) == u"holiday")
        picker.toggleHoliday(words.at(1));
    else
        picker.setRuleType(words.at(1) == u"holiday" ? SeasonalRuleType::holiday : SeasonalRuleType::fixedDays);
}

QStringList chipTexts(const ChosenDaysModel &chips)
{
    // Read through data() and the role, as a view would, in row order, so a comparison covers the
    // order of the chips too.
    QStringList texts;
    for (int row = 0; row < chips.rowCount(); ++row)
        texts << chips.data(chips.index(row), ChosenDaysModel::TextRole).toString();
    return texts;
}

QString describe(const std::optional<SeasonalRule> &rule)
{
    // Days 1/1 and 12/24 read "fixedDays [1/1 12/24] [] 1. Jan., 24. Dez.". An empty list keeps
    // its brackets, so a stray day in a holiday rule would show.
    if (!rule)
        return u"none"_s;
    QStringList days;
    for (const MonthDay &day : rule->fixedDays)
        days << u"%1/%2"_s.arg(day.month).arg(day.day);
    // One arg() call with all four texts fills the places in a single pass, so a percent sign in a
    // name is not taken for another place.
    return u"%1 [%2] [%3] %4"_s.arg(toRawValue(rule->type), days.join(u' '), rule->holidayKeys.join(u' '),
                                    rule->displayName);
}

} // namespace

class SeasonalPickerViewModelTest : public QObject
{
    Q_OBJECT

private slots:
    void sessionsBuildRulesInTableAndCalendarOrder_data();
    void sessionsBuildRulesInTableAndCalendarOrder();
    void canConfirmFollowsTheShownSegment();
    void settersNotifyOnlyOnChange();
    void gridOffersEveryDayOfTheLeapYear();
    void gridCellsFollowTheChosenDays();
    void holidayRowsFollowTheChosenKeys();
    void monthNamesAreGerman();
    void confirmHandsOverTheRuleOnlyWhenThereIsOne();
};

void SeasonalPickerViewModelTest::sessionsBuildRulesInTableAndCalendarOrder_data()
{
    // QFETCH looks the columns up by these names and types, so both functions have to change
    // together.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QString>("rule");
    QTest::newRow("new picker") << QStringList() << QStringList() << u"none"_s;
    QTest::newRow("one day") << QStringList{u"day 7 14"_s} << QStringList{u"14. Juli"_s}
                             << u"fixedDays [7/14] [] 14. Juli"_s;
    // 3 December must come before the 24th: the days sort as numbers, whereas text would put "24"
    // before "3".
    QTest::newRow("days sorted by month then day") << QStringList{u"day 12 24"_s, u"day 1 1"_s, u"day 12 3"_s}
                                                   << QStringList{u"1. Jan."_s, u"3. Dez."_s, u"24. Dez."_s}
                                                   << u"fixedDays [1/1 12/3 12/24] [] 1. Jan., 3. Dez., 24. Dez."_s;
    QTest::newRow("chip removed again") << QStringList{u"day 5 1"_s, u"day 5 1"_s} << QStringList() << u"none"_s;
    QTest::newRow("29 February") << QStringList{u"day 2 29"_s} << QStringList{u"29. Feb."_s}
                                 << u"fixedDays [2/29] [] 29. Feb."_s;
    // Christmas is chosen first, yet the new year leads: the keys follow the table, not the order
    // of the clicks.
    QTest::newRow("holidays in table order")
        << QStringList{u"type holiday"_s, u"holiday christmas"_s, u"holiday newYear"_s} << QStringList()
        << u"holiday [] [newYear christmas] Neujahr, Weihnachten"_s;
    QTest::newRow("new year and good friday")
        << QStringList{u"type holiday"_s, u"holiday goodFriday"_s, u"holiday newYear"_s} << QStringList()
        << u"holiday [] [newYear goodFriday] Neujahr, Karfreitag"_s;
    QTest::newRow("holiday unchosen") << QStringList{u"type holiday"_s, u"holiday christmas"_s, u"holiday christmas"_s}
                                      << QStringList() << u"none"_s;
    // The day keeps its chip while the holidays are shown, but the rule carries only what the
    // shown segment chose.
    QTest::newRow("days ignored under holidays")
        << QStringList{u"day 3 3"_s, u"type holiday"_s, u"holiday newYearsEve"_s} << QStringList{u"3. März"_s}
        << u"holiday [] [newYearsEve] Silvester"_s;
    QTest::newRow("holidays ignored under days")
        << QStringList{u"type holiday"_s, u"holiday newYear"_s, u"type fixed"_s, u"day 3 3"_s}
        << QStringList{u"3. März"_s} << u"fixedDays [3/3] [] 3. März"_s;
}

void SeasonalPickerViewModelTest::sessionsBuildRulesInTableAndCalendarOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, chips);
    QFETCH(QString, rule);
    SeasonalPickerViewModel picker;
    for (const QString &step : std::as_const(steps))
        apply(picker, step);
    // The steps have all run by now, so the models are checked in their final state.
    QCOMPARE(chipTexts(*picker.chosenDays()), chips);
    QCOMPARE(picker.chosenDays()->rowCount(), chips.size());
    QCOMPARE(describe(picker.buildRule()), rule);
    // Confirming and building must agree: "none" is the one expected text for which canConfirm()
    // has to be false.
    QCOMPARE(picker.canConfirm(), rule != u"none");
}

void SeasonalPickerViewModelTest::canConfirmFollowsTheShownSegment()
{
    SeasonalPickerViewModel picker;
    QSignalSpy canConfirm(&picker, &SeasonalPickerViewModel::canConfirmChanged);
    QVERIFY(!picker.canConfirm());
    picker.toggleDay(MonthDay{12, 24});
    QVERIFY(picker.canConfirm());
    picker.setRuleType(SeasonalRuleType::holiday);
    QVERIFY(!picker.canConfirm());
    // The day is still chosen but belongs to the hidden segment, so there is nothing to build.
    QCOMPARE(picker.buildRule(), std::nullopt);
    picker.setRuleType(SeasonalRuleType::fixedDays);
    QVERIFY(picker.canConfirm());
    QCOMPARE(picker.sortedDays(), (QList<MonthDay>{{12, 24}}));
    // Three flips: on with the first day, off under the holidays, on again after switching back.
    QCOMPARE(canConfirm.count(), 3);
    // A second day keeps it enabled: no report.
    picker.toggleDay(MonthDay{1, 1});
    QCOMPARE(canConfirm.count(), 3);
}

void SeasonalPickerViewModelTest::settersNotifyOnlyOnChange()
{
    SeasonalPickerViewModel picker;
    QSignalSpy type(&picker, &SeasonalPickerViewModel::ruleTypeChanged);
    QSignalSpy days(&picker, &SeasonalPickerViewModel::selectedDaysChanged);
    QSignalSpy keys(&picker, &SeasonalPickerViewModel::selectedHolidayKeysChanged);
    // A new picker already has these values, so setting them must stay silent.
    picker.setRuleType(SeasonalRuleType::fixedDays);
    picker.setSelectedDays({});
    picker.setSelectedHolidayKeys({});
    QCOMPARE(type.count() + days.count() + keys.count(), 0);
    picker.setRuleType(SeasonalRuleType::holiday);
    picker.setSelectedDays({MonthDay{1, 2}});
    // The same list a second time must not add to the count of one checked below.
    picker.setSelectedDays({MonthDay{1, 2}});
    picker.setSelectedHolidayKeys({u"christmas"_s});
    QCOMPARE(type.count(), 1);
    QCOMPARE(days.count(), 1);
    QCOMPARE(keys.count(), 1);
    picker.toggleHoliday(u"christmas"_s);
    picker.toggleDay(MonthDay{1, 2});
    // Toggling reports through the same signals as setting: removing the only key and the only day
    // adds one each.
    QCOMPARE(keys.count(), 2);
    QCOMPARE(days.count(), 2);
}

void SeasonalPickerViewModelTest::gridOffersEveryDayOfTheLeapYear()
{
    const QList<int> lengths{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    SeasonalPickerViewModel picker;
    MonthDayGridModel &grid = *picker.months();
    QCOMPARE(grid.rowCount(), 12);
    int cells = 0;
    for (int month = 1; month <= 12; ++month) {
        const QList<int> days = SeasonalPickerViewModel::daysInMonth(month);
        QCOMPARE(days.size(), lengths.at(month - 1));
        QCOMPARE(days.first(), 1);
        QCOMPARE(days.last(), lengths.at(month - 1));
        QCOMPARE(grid.month(month).rowCount(), days.size());
        QCOMPARE(grid.data(grid.index(month - 1), MonthDayGridModel::MonthRole).toInt(), month);
        cells += int(days.size());
    }
    // Seven months of 31, four of 30 and a February of 29: 217 + 120 + 29 = 366.
    QCOMPARE(cells, 366);
    // A month outside 1 to 12 still gets a list, of 31 days.
    QCOMPARE(SeasonalPickerViewModel::daysInMonth(13).size(), 31);
}

void SeasonalPickerViewModelTest::gridCellsFollowTheChosenDays()
{
    SeasonalPickerViewModel picker;
    // Held across both toggles, so the picker has to update this model in place rather than
    // replace it.
    MonthDaysModel &december = picker.months()->month(12);
    QSignalSpy changed(&december, &QAbstractItemModel::dataChanged);
    // Rows count from 0, so row 23 is the 24th.
    const QModelIndex christmasEve = december.index(23);
    QCOMPARE(december.data(christmasEve, MonthDaysModel::DayRole).toInt(), 24);
    QVERIFY(!december.data(christmasEve, MonthDaysModel::ChosenRole).toBool());
    picker.toggleDay(12, 24);
    QVERIFY(december.data(christmasEve, MonthDaysModel::ChosenRole).toBool());
    // The 24th of January must stay unchosen: a cell goes by month and day together.
    QVERIFY(!picker.months()->month(1).data(picker.months()->month(1).index(23), MonthDaysModel::ChosenRole).toBool());
    picker.toggleDay(12, 24);
    QVERIFY(!december.data(christmasEve, MonthDaysModel::ChosenRole).toBool());
    QCOMPARE(changed.count(), 2);
}

void SeasonalPickerViewModelTest::holidayRowsFollowTheChosenKeys()
{
    SeasonalPickerViewModel picker;
    const HolidayChoiceModel &rows = *picker.holidayChoices();
    QCOMPARE(rows.rowCount(), 21);
    for (int row = 0; row < rows.rowCount(); ++row) {
        QCOMPARE(rows.data(rows.index(row), HolidayChoiceModel::KeyRole).toString(), GermanHoliday::all().at(row).key);
        QCOMPARE(rows.data(rows.index(row), HolidayChoiceModel::NameRole).toString(),
                 GermanHoliday::all().at(row).name);
    }
    picker.toggleHoliday(u"newYear"_s);
    QVERIFY(rows.data(rows.index(0), HolidayChoiceModel::ChosenRole).toBool());
    QVERIFY(!rows.data(rows.index(1), HolidayChoiceModel::ChosenRole).toBool());
}

void SeasonalPickerViewModelTest::monthNamesAreGerman()
{
    // Bound by reference, so that the address check at the end compares the list itself and not a
    // copy.
    const QStringList &names = SeasonalPickerViewModel::germanMonthNames();
    QCOMPARE(names.size(), 12);
    QCOMPARE(names.first(), u"Januar"_s);
    QCOMPARE(names.at(2), u"März"_s);
    QCOMPARE(names.last(), u"Dezember"_s);
    // Formatted once: every picker reads the same list.
    QCOMPARE(&SeasonalPickerViewModel::germanMonthNames(), &names);
}

void SeasonalPickerViewModelTest::confirmHandsOverTheRuleOnlyWhenThereIsOne()
{
    SeasonalPickerViewModel picker;
    QSignalSpy selected(&picker, &SeasonalPickerViewModel::ruleSelected);
    QVERIFY(!picker.confirm());
    QCOMPARE(selected.count(), 0);
    picker.toggleDay(12, 24);
    picker.toggleDay(1, 1);
    QVERIFY(picker.confirm());
    QCOMPARE(selected.count(), 1);
    // The first at(0) picks the emission, the second its first argument.
    const auto rule = selected.at(0).at(0).value<SeasonalRule>();
    // 1 January was toggled last but is named first, as the name follows the calendar.
    QCOMPARE(rule.displayName, u"1. Jan., 24. Dez."_s);
}

QTEST_GUILESS_MAIN(SeasonalPickerViewModelTest)
#include "tst_seasonalpickerviewmodel.moc"
