// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SeasonalRule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace tavrino {

namespace {

// Turns a seasonal rule into JSON text and back. Writing is done by hand, which fixes the key
// sequence and the escaping, so equal rules give identical bytes. Reading uses Qt's parser and
// then checks each field with small helpers that return nullopt for a wrong type. A bad type, day
// or display name rejects the whole rule, while holiday keys fall back to an older single-key form
// or to an empty list.
void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        // char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be negative, pass
        // the test for control characters and index outside hexDigits.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A JSON number counts as an integer only when it has no fractional part and fits the field;
// 1.5 or 1e10 is a malformed day, not one to round or clamp.
std::optional<int> readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range test has to come before the cast, since converting a double that does not fit an
    // int is undefined behaviour. 12.0 passes as 12; 2147483648 is one too large and is refused.
    if (!std::isfinite(number) || std::trunc(number) != number || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<MonthDay> readMonthDay(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing key yields an undefined value, which readInteger() refuses like a wrong type, so
    // both parts are required.
    const std::optional<int> month = readInteger(object.value(QLatin1String("month")));
    const std::optional<int> day = readInteger(object.value(QLatin1String("day")));
    if (!month || !day)
        return std::nullopt;
    return MonthDay{*month, *day};
}

// One element that is not a string refuses the whole array. An empty array is valid and gives an
// empty list, not nullopt.
std::optional<QStringList> readStringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

QStringList readHolidayKeys(const QJsonObject &object)
{
    // A readable holidayKeys wins even when empty. If it is missing or holds a non-string, as in
    // ["a", 1], the single holidayKey is tried next.
    if (std::optional<QStringList> keys = readStringArray(object.value(QLatin1String("holidayKeys"))))
        return *keys;
    const QJsonValue legacyKey = object.value(QLatin1String("holidayKey"));
    if (legacyKey.isString())
        return {legacyKey.toString()};
    return {};
}

} // namespace

// Each key is written even when its list is empty, because fromJson() requires fixedDays to be an
// array. Two days 12/24 and 1/6 give [{"month":12,"day":24},{"month":1,"day":6}].
QByteArray SeasonalRule::toJson() const
{
    QByteArray out;
    out += "{\"type\":";
    appendJsonString(out, toRawValue(type));
    out += ",\"fixedDays\":[";
    for (qsizetype i = 0; i < fixedDays.size(); ++i) {
        if (i > 0)
            out += ',';
        out += "{\"month\":" + QByteArray::number(fixedDays[i].month)
            + ",\"day\":" + QByteArray::number(fixedDays[i].day) + '}';
    }
    out += "],\"holidayKeys\":[";
    for (qsizetype i = 0; i < holidayKeys.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, holidayKeys[i]);
    }
    out += "],\"displayName\":";
    appendJsonString(out, displayName);
    out += '}';
    return out;
}

std::optional<SeasonalRule> SeasonalRule::fromJson(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // Valid JSON whose top level is an array is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    SeasonalRule rule;

    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    const std::optional<SeasonalRuleType> ruleType = seasonalRuleTypeFromRawValue(type.toString());
    if (!ruleType)
        return std::nullopt;
    rule.type = *ruleType;

    const QJsonValue fixedDays = object.value(QLatin1String("fixedDays"));
    if (!fixedDays.isArray())
        return std::nullopt;
    // One malformed day discards the rule; skipping it would silently change which days the rule
    // covers.
    for (const QJsonValue element : fixedDays.toArray()) {
        const std::optional<MonthDay> monthDay = readMonthDay(element);
        if (!monthDay)
            return std::nullopt;
        rule.fixedDays.append(*monthDay);
    }

    // The only field that cannot make decoding fail.
    rule.holidayKeys = readHolidayKeys(object);

    // Required, though an empty string is accepted.
    const QJsonValue displayName = object.value(QLatin1String("displayName"));
    if (!displayName.isString())
        return std::nullopt;
    rule.displayName = displayName.toString();

    return rule;
}

} // namespace tavrino
