// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SeasonalRule.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QLocale>
#include <QObject>
#include <QSet>

#include <limits>

#include <QtTest>

using namespace tavrino;

// Tests the JSON form of a seasonal rule in both directions, and the label, equality and hash of a
// month-day pair. Writing is compared byte for byte; reading is tried with toJson() output and
// with handwritten text, some in accepted variants and some that must give nullopt. Most tests are
// tables whose rows are built with makeRule, and compareRules checks decoded results field by
// field. The metatype declarations allow rules and month-day pairs to be used as column types.
Q_DECLARE_METATYPE(tavrino::SeasonalRule)
Q_DECLARE_METATYPE(tavrino::MonthDay)

class SeasonalRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void writesCompactJsonInKeyOrder_data();
    void writesCompactJsonInKeyOrder();
    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void decodesEveryAcceptedForm_data();
    void decodesEveryAcceptedForm();
    void rejectsMalformedRules_data();
    void rejectsMalformedRules();
    // Slots without a _data partner, like this one, run once; those with one run for each row of
    // its table.
    void legacyHolidayKeyIsWrittenBackInCurrentForm();
    void monthDayLabelIsGermanWhateverTheDefaultLocale_data();
    void monthDayLabelIsGermanWhateverTheDefaultLocale();
    void monthDaysAreEqualAndHashedByBothFields();
};

namespace {

// Lets a table row state a whole rule in one expression. The braces fill the members by position,
// so the parameters have to follow the order in which SeasonalRule declares them.
SeasonalRule makeRule(SeasonalRuleType type, QList<MonthDay> days, QStringList keys, QString name)
{
    return SeasonalRule{type, std::move(days), std::move(keys), std::move(name)};
}

// Comparing field by field makes a failure name the field that differs. A failed QCOMPARE returns
// from this helper and not from the calling test, so callers use it as their last statement.
void compareRules(const SeasonalRule &actual, const SeasonalRule &expected)
{
    QCOMPARE(actual.type, expected.type);
    QCOMPARE(actual.fixedDays, expected.fixedDays);
    QCOMPARE(actual.holidayKeys, expected.holidayKeys);
    QCOMPARE(actual.displayName, expected.displayName);
}

// Returns the 32 characters from U+0000 to U+001F, which JSON doesn't allow unescaped inside a
// string. QString stores its length, so the leading null character doesn't cut the text short.
QString allControlCharacters()
{
    QString text;
    for (char16_t c = 0; c < 0x20; ++c)
        text += QChar(c);
    return text;
}

} // namespace

// The expected texts fix the key order type, fixedDays, holidayKeys, displayName and the absence
// of white space. Neighbouring literals are joined by the compiler, so a JSON text split over two
// lines contains no line break.
void SeasonalRuleTest::writesCompactJsonInKeyOrder_data()
{
    QTest::addColumn<SeasonalRule>("rule");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("holiday rule") << makeRule(SeasonalRuleType::holiday, {},
                                              {QStringLiteral("christmas"), QStringLiteral("newYear")},
                                              QStringLiteral("Weihnachten, Neujahr"))
                                  << QByteArray(
                                         R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas","newYear"],)"
                                         R"("displayName":"Weihnachten, Neujahr"})");
    // December stays in front of January: days are written in the order they were chosen, not
    // sorted by date.
    QTest::newRow("fixed days in chosen order")
        << makeRule(SeasonalRuleType::fixedDays, {{12, 24}, {1, 1}}, {}, QStringLiteral("24. Dez., 1. Jan."))
        << QByteArray(R"({"type":"fixedDays","fixedDays":[{"month":12,"day":24},{"month":1,"day":1}],)"
                      R"("holidayKeys":[],"displayName":"24. Dez., 1. Jan."})");
    // A default rule has the type fixedDays. Empty lists and an empty name are written out and not
    // omitted, which matters because fromJson rejects a rule without fixedDays or displayName.
    QTest::newRow("empty rule") << SeasonalRule{}
                                << QByteArray(
                                       R"({"type":"fixedDays","fixedDays":[],"holidayKeys":[],"displayName":""})");
    // Writing doesn't check ranges; month -1 and day 0 go out as they are.
    QTest::newRow("numbers unchecked")
        << makeRule(SeasonalRuleType::fixedDays, {{-1, 0}}, {}, QString())
        << QByteArray(R"({"type":"fixedDays","fixedDays":[{"month":-1,"day":0}],"holidayKeys":[],"displayName":""})");
    // Quotes and backslashes are escaped, in the keys as well as in the name, while the slash is
    // written plainly.
    QTest::newRow("quotes, backslash, slash")
        << makeRule(SeasonalRuleType::holiday, {}, {QStringLiteral(R"(a"b)")}, QStringLiteral(R"(C:\x "y" a/b)"))
        << QByteArray(R"({"type":"holiday","fixedDays":[],"holidayKeys":["a\"b"],"displayName":"C:\\x \"y\" a/b"})");
    QTest::newRow("control characters")
        << makeRule(SeasonalRuleType::fixedDays, {}, {}, allControlCharacters() + QChar(0x7f))
        << QByteArray(
               R"({"type":"fixedDays","fixedDays":[],"holidayKeys":[],"displayName":")"
               R"(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
               R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
               "\x7f\"}");
    QTest::newRow("non-ASCII as UTF-8")
        << makeRule(SeasonalRuleType::holiday, {}, {QStringLiteral("buß")}, QStringLiteral("Buß- und Bettag 🎄 €"))
        << QByteArray("{\"type\":\"holiday\",\"fixedDays\":[],\"holidayKeys\":[\"bu\xc3\x9f\"],"
                      "\"displayName\":\"Bu\xc3\x9f- und Bettag \xf0\x9f\x8e\x84 \xe2\x82\xac\"}");
}

void SeasonalRuleTest::writesCompactJsonInKeyOrder()
{
    QFETCH(SeasonalRule, rule);
    QFETCH(QByteArray, json);

    QCOMPARE(rule.toJson(), json);
}

void SeasonalRuleTest::roundTripKeepsEveryField_data()
{
    QTest::addColumn<SeasonalRule>("rule");

    // The list isn't treated as a set: the second "newYear" has to survive, as does the order.
    QTest::newRow("holiday keys in order")
        << makeRule(SeasonalRuleType::holiday, {},
                    {QStringLiteral("newYear"), QStringLiteral("christmas"), QStringLiteral("newYear")},
                    QStringLiteral("Neujahr, Weihnachten"));
    // 31 April doesn't exist but is kept, because neither writing nor reading checks a day against
    // the calendar.
    QTest::newRow("days in order, duplicates kept")
        << makeRule(SeasonalRuleType::fixedDays, {{2, 29}, {1, 1}, {2, 29}, {4, 31}}, {}, QStringLiteral("Tage"));
    // Both lists are written and read whatever the type is, so days stored in a holiday rule
    // aren't lost.
    QTest::newRow("both lists filled") << makeRule(SeasonalRuleType::holiday, {{3, 8}}, {QStringLiteral("epiphany")},
                                                   QStringLiteral("gemischt"));
    // The smallest and the largest int must survive; one step below the smallest is rejected in
    // rejectsMalformedRules.
    QTest::newRow("extreme numbers") << makeRule(SeasonalRuleType::fixedDays,
                                                 {{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}},
                                                 {}, QString());
    // Combines characters that need an escape, characters that could be harmed by one, and U+2028,
    // a line separator that JSON allows unescaped in strings.
    QTest::newRow("every awkward character")
        << makeRule(SeasonalRuleType::holiday, {}, {allControlCharacters()},
                    QStringLiteral(R"("\/ äöü ß 🎄)") + allControlCharacters() + QChar(0x2028));
}

void SeasonalRuleTest::roundTripKeepsEveryField()
{
    QFETCH(SeasonalRule, rule);

    const QByteArray json = rule.toJson();
    // Qt's own parser checks the text first. Without it, toJson() and fromJson() could agree on a
    // form that isn't valid JSON and the comparison below would still pass.
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);

    const std::optional<SeasonalRule> decoded = SeasonalRule::fromJson(json);
    // Ends the test if decoding failed, so the optional isn't dereferenced while empty.
    QVERIFY(decoded);
    compareRules(*decoded, rule);
}

void SeasonalRuleTest::decodesEveryAcceptedForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<SeasonalRule>("expected");

    const QString name = QStringLiteral("Ostern");
    const QStringList easter{QStringLiteral("easterSunday")};
    // Builds the expected rule for the rows that differ just in their holiday keys; type and name
    // stay the same, and there are no fixed days.
    const auto holiday = [&](QStringList keys) {
        return makeRule(SeasonalRuleType::holiday, {}, std::move(keys), name);
    };

    QTest::newRow("current form") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":["easterSunday"],"displayName":"Ostern"})")
                                  << holiday(easter);
    // Members are found by name, not by position, and an unknown member is skipped even if its
    // value is a nested object.
    QTest::newRow("any key order, white space, unknown keys")
        << QByteArray("{ \"displayName\" : \"Ostern\",\n\t\"extra\": {\"x\": [1, 2]},\n"
                      "  \"holidayKeys\": [ \"easterSunday\" ], \"fixedDays\": [ ], \"type\": \"holiday\" }")
        << holiday(easter);
    QTest::newRow("escaped text") << QByteArray(
        R"({"type":"fixedDays","fixedDays":[{"day":9,"month":5}],"holidayKeys":[],"displayName":"9. Mai \u00e4\ud83c\udf84\/"})")
                                  << makeRule(SeasonalRuleType::fixedDays, {{5, 9}}, {}, QStringLiteral("9. Mai ä🎄/"));
    // The value counts and not the spelling: 1.0 is 1, 2e1 is 20 and -0 is 0. Month 0 is accepted,
    // since a number has to be whole and fit an int but not be a real month.
    QTest::newRow("integral numbers in other spellings") << QByteArray(
        R"({"type":"fixedDays","fixedDays":[{"month":1.0,"day":2e1},{"month":-0,"day":31}],"holidayKeys":[],"displayName":"Ostern"})")
                                                         << makeRule(SeasonalRuleType::fixedDays, {{1, 20}, {0, 31}},
                                                                     {}, name);
    // The older form has a single text under holidayKey, which becomes a list with one entry.
    QTest::newRow("legacy holidayKey") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKey":"easterSunday","displayName":"Ostern"})")
                                       << holiday(easter);
    QTest::newRow("holidayKeys wins over legacy") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas"],"holidayKey":"easterSunday","displayName":"Ostern"})")
                                                  << holiday({QStringLiteral("christmas")});
    // An empty array is a valid value and not a missing one, so the older key is ignored and the
    // list stays empty.
    QTest::newRow("empty holidayKeys wins over legacy") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":[],"holidayKey":"easterSunday","displayName":"Ostern"})")
                                                        << holiday({});
    QTest::newRow("null holidayKeys falls back to legacy") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":null,"holidayKey":"easterSunday","displayName":"Ostern"})")
                                                           << holiday(easter);
    // One element that isn't text makes the whole array unusable. "christmas" is not rescued from
    // it; the older key supplies the list instead.
    QTest::newRow("holidayKeys with a number falls back to legacy") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas",1],"holidayKey":"easterSunday","displayName":"Ostern"})")
                                                                    << holiday(easter);
    // Missing keys are no error, even for a holiday rule; the result is an empty list.
    QTest::newRow("neither key") << QByteArray(R"({"type":"holiday","fixedDays":[],"displayName":"Ostern"})")
                                 << holiday({});
    // If both keys are present but unusable, the list is empty and the rule is still accepted.
    // Faulty holiday keys don't cause a rejection, unlike faulty fixed days.
    QTest::newRow("holidayKeys not an array, holidayKey a number") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":"christmas","holidayKey":7,"displayName":"Ostern"})")
                                                                   << holiday({});
    QTest::newRow("holidayKeys with a number, legacy null") << QByteArray(
        R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas",null],"holidayKey":null,"displayName":"Ostern"})")
                                                            << holiday({});
}

void SeasonalRuleTest::decodesEveryAcceptedForm()
{
    QFETCH(QByteArray, json);
    QFETCH(SeasonalRule, expected);

    const std::optional<SeasonalRule> decoded = SeasonalRule::fromJson(json);
    QVERIFY(decoded);
    compareRules(*decoded, expected);
}

void SeasonalRuleTest::rejectsMalformedRules_data()
{
    QTest::addColumn<QByteArray>("json");

    // The arguments are pieces of JSON, so a text value brings its own quotes, and "null" writes a
    // JSON null while nullptr leaves the member out. As holidayKeys is always written, the members
    // before it end with a comma and the one after it starts with one. For example, rule("0",
    // "[]", nullptr) gives {"type":0,"fixedDays":[],"holidayKeys":[]}.
    const auto rule = [](const char *type, const char *fixedDays, const char *displayName) {
        QByteArray json = "{";
        if (type)
            json += QByteArray("\"type\":") + type + ',';
        if (fixedDays)
            json += QByteArray("\"fixedDays\":") + fixedDays + ',';
        json += "\"holidayKeys\":[]";
        if (displayName)
            json += QByteArray(",\"displayName\":") + displayName;
        return json + '}';
    };
    // Keeps the type and the name valid, so that the fixedDays value is the only possible reason
    // for a rejection.
    const auto days = [&](const char *fixedDays) { return rule("\"fixedDays\"", fixedDays, "\"x\""); };

    QTest::newRow("type missing") << rule(nullptr, "[]", "\"x\"");
    QTest::newRow("type null") << rule("null", "[]", "\"x\"");
    QTest::newRow("type a number") << rule("0", "[]", "\"x\"");
    // Type names have to match exactly; another letter case or a trailing space is not tolerated.
    QTest::newRow("type Holiday") << rule("\"Holiday\"", "[]", "\"x\"");
    QTest::newRow("type FIXEDDAYS") << rule("\"FIXEDDAYS\"", "[]", "\"x\"");
    QTest::newRow("type unknown") << rule("\"weekly\"", "[]", "\"x\"");
    QTest::newRow("type with space") << rule("\"holiday \"", "[]", "\"x\"");
    // fixedDays is required even in a holiday rule, where it would normally be empty.
    QTest::newRow("fixedDays missing") << rule("\"holiday\"", nullptr, "\"x\"");
    QTest::newRow("fixedDays null") << days("null");
    QTest::newRow("fixedDays an object") << days(R"({"month":1,"day":1})");
    // One incomplete element rejects the whole rule; the valid first day isn't returned on its
    // own.
    QTest::newRow("day missing") << days(R"([{"month":1,"day":1},{"month":2}])");
    QTest::newRow("month missing") << days(R"([{"day":1}])");
    QTest::newRow("month null") << days(R"([{"month":null,"day":1}])");
    QTest::newRow("month as text") << days(R"([{"month":"1","day":1}])");
    QTest::newRow("month as bool") << days(R"([{"month":true,"day":1}])");
    QTest::newRow("day 1.5") << days(R"([{"month":1,"day":1.5}])");
    // The exponent form is fine in itself, as 2e1 is accepted elsewhere, but 1e-1 is 0.1 and not a
    // whole number.
    QTest::newRow("day 1e-1") << days(R"([{"month":1,"day":1e-1}])");
    // 3000000000 is whole but above 2147483647, the largest 32-bit int. It must be refused and not
    // wrapped around into some other month.
    QTest::newRow("month beyond int") << days(R"([{"month":3000000000,"day":1}])");
    // Exactly one below the smallest 32-bit int, to catch a range check that is off by one.
    QTest::newRow("day below int") << days(R"([{"month":1,"day":-2147483649}])");
    // 1e400 is too large for a double, whose limit is about 1.8e308, so it can't be held even
    // before the int check.
    QTest::newRow("day beyond double") << days(R"([{"month":1,"day":1e400}])");
    QTest::newRow("element a number") << days("[1]");
    QTest::newRow("element an array") << days("[[1,1]]");
    QTest::newRow("displayName missing") << rule("\"holiday\"", "[]", nullptr);
    QTest::newRow("displayName null") << rule("\"holiday\"", "[]", "null");
    QTest::newRow("displayName a number") << rule("\"holiday\"", "[]", "1");
    QTest::newRow("empty input") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("type=holiday");
    QTest::newRow("truncated") << QByteArray(R"({"type":"holiday","fixedDays":[],"displayName":"x")");
    // The object itself is complete; the extra x after the closing brace makes the input invalid.
    QTest::newRow("trailing garbage") << QByteArray(R"({"type":"holiday","fixedDays":[],"displayName":"x"} x)");
    QTest::newRow("top level array") << QByteArray(R"([{"type":"holiday","fixedDays":[],"displayName":"x"}])");
    QTest::newRow("top level string") << QByteArray(R"("holiday")");
    // The bytes ff and fe occur nowhere in UTF-8. Such input is rejected and not repaired with
    // replacement characters.
    QTest::newRow("invalid UTF-8") << QByteArray(
        "{\"type\":\"holiday\",\"fixedDays\":[],\"displayName\":\"\xff\xfe\"}");
}

void SeasonalRuleTest::rejectsMalformedRules()
{
    QFETCH(QByteArray, json);

    QVERIFY(!SeasonalRule::fromJson(json));
}

// Reading the older form and writing it again moves the key: "holidayKey":"christmas" turns into
// "holidayKeys":["christmas"], and the old member is gone.
void SeasonalRuleTest::legacyHolidayKeyIsWrittenBackInCurrentForm()
{
    const std::optional<SeasonalRule> legacy = SeasonalRule::fromJson(
        R"({"type":"holiday","fixedDays":[],"holidayKey":"christmas","displayName":"Weihnachten"})");
    QVERIFY(legacy);

    QCOMPARE(
        legacy->toJson(),
        QByteArray(R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas"],"displayName":"Weihnachten"})"));
}

void SeasonalRuleTest::monthDayLabelIsGermanWhateverTheDefaultLocale_data()
{
    QTest::addColumn<MonthDay>("monthDay");
    QTest::addColumn<QString>("label");

    QTest::newRow("1 Jan") << MonthDay{1, 1} << QStringLiteral("1. Jan.");
    // A month-day pair has no year, so whether a day exists has to be judged by a leap year;
    // otherwise 29 February would get the numeric label.
    QTest::newRow("29 Feb, leap year") << MonthDay{2, 29} << QStringLiteral("29. Feb.");
    // German short month names aren't simply three letters and a dot: März, Mai and Juni stand in
    // full, and September is "Sept.".
    QTest::newRow("March in full") << MonthDay{3, 8} << QStringLiteral("8. März");
    QTest::newRow("May in full") << MonthDay{5, 1} << QStringLiteral("1. Mai");
    QTest::newRow("June") << MonthDay{6, 30} << QStringLiteral("30. Juni");
    QTest::newRow("September") << MonthDay{9, 20} << QStringLiteral("20. Sept.");
    QTest::newRow("31 Dec") << MonthDay{12, 31} << QStringLiteral("31. Dez.");
    // Pairs that are no real date fall back to plain numbers, day first. {2, 30} gives "30. 2.",
    // and the rows below show the same for month 13, day 0 and negative numbers.
    QTest::newRow("30 Feb missing") << MonthDay{2, 30} << QStringLiteral("30. 2.");
    QTest::newRow("31 Apr missing") << MonthDay{4, 31} << QStringLiteral("31. 4.");
    QTest::newRow("month 13") << MonthDay{13, 1} << QStringLiteral("1. 13.");
    QTest::newRow("day 0") << MonthDay{1, 0} << QStringLiteral("0. 1.");
    QTest::newRow("negative") << MonthDay{-3, -7} << QStringLiteral("-7. -3.");
}

void SeasonalRuleTest::monthDayLabelIsGermanWhateverTheDefaultLocale()
{
    QFETCH(MonthDay, monthDay);
    QFETCH(QString, label);

    // A default-constructed QLocale is a copy of the current default, which makes it possible to
    // put that default back later.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = monthDay.displayText();
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the US locale set for the tests that follow.
    QLocale::setDefault(previous);

    QCOMPARE(text, label);
}

void SeasonalRuleTest::monthDaysAreEqualAndHashedByBothFields()
{
    // Of the four entries {1, 2} appears twice, so three remain. Equal pairs must also hash alike,
    // or the set could miss the duplicate. {1, 2} and {2, 1} hold the same numbers in swapped
    // places and must stay apart.
    const QSet<MonthDay> days{{1, 2}, {2, 1}, {1, 2}, {12, 24}};

    QCOMPARE(days.size(), 3);
    QVERIFY(days.contains(MonthDay{2, 1}));
    QVERIFY(!days.contains(MonthDay{2, 2}));
    // The inner parentheses protect the commas in the braces from the macro.
    QVERIFY((MonthDay{1, 2} != MonthDay{2, 1}));
}

// The moc output is included after this line, since the class with Q_OBJECT is defined in this
// .cpp file.
TAVRINO_TEST_MAIN(SeasonalRuleTest)
#include "tst_seasonalrule.moc"
