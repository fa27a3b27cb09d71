// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/menus/SeasonalPickerModels.h"

#include "playlists/menus/SeasonalPickerViewModel.h"

namespace tavrino {

// Presents the picker's selection to views as flat list models. The picker stays the owner of the
// choices: the holiday and month models look them up in it on every data() call and only announce
// that the chosen role may have changed. The chosen days model differs, keeping a sorted copy that
// it replaces by a model reset. The grid owns one day model per month and passes the picker's
// signal on to them. The picker must outlive the models, which keep a reference to it.
ChosenDaysModel::ChosenDaysModel(SeasonalPickerViewModel &picker) : m_picker(picker)
{
    connect(&picker, &SeasonalPickerViewModel::selectedDaysChanged, this, &ChosenDaysModel::refresh);
}

void ChosenDaysModel::refresh()
{
    const QList<MonthDay> days = m_picker.sortedDays();
    // An unchanged list causes no reset, so views keep their delegates and scroll position.
    if (days == m_days)
        return;
    // Compared before m_days is overwritten. Swapping one day for another resets the rows but
    // leaves the count as it was, so countChanged stays silent.
    const bool counted = days.size() != m_days.size();
    beginResetModel();
    m_days = days;
    endResetModel();
    if (counted)
        emit countChanged();
}

int ChosenDaysModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

QVariant ChosenDaysModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is invalid, out of range or from another model, so at() below gets
    // an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MonthDay &day = m_days.at(index.row());
    switch (role) {
    case MonthRole:
        return day.month;
    case DayRole:
        return day.day;
    case TextRole:
        return day.displayText();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChosenDaysModel::roleNames() const
{
    return {{MonthRole, "month"}, {DayRole, "day"}, {TextRole, "text"}};
}

HolidayChoiceModel::HolidayChoiceModel(SeasonalPickerViewModel &picker) : m_picker(picker)
{
    connect(&picker, &SeasonalPickerViewModel::selectedHolidayKeysChanged, this, [this] {
        // With an empty table the last row would be -1, so there is no range to announce.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1), {ChosenRole});
    });
}

int HolidayChoiceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_picker.holidays().size());
}

QVariant HolidayChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GermanHoliday &holiday = m_picker.holidays().at(index.row());
    switch (role) {
    case KeyRole:
        return holiday.key;
    case NameRole:
        return holiday.name;
    case ChosenRole:
        // Read from the picker each time, so there is no second copy to keep in step.
        return m_picker.selectedHolidayKeys().contains(holiday.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> HolidayChoiceModel::roleNames() const
{
    return {{KeyRole, "key"}, {NameRole, "name"}, {ChosenRole, "chosen"}};
}

MonthDaysModel::MonthDaysModel(SeasonalPickerViewModel &picker, int month)
    : m_picker(picker), m_month(month), m_days(SeasonalPickerViewModel::daysInMonth(month))
{
}

void MonthDaysModel::chosenChanged()
{
    // Needs no check for an empty list, as daysInMonth() never returns one.
    emit dataChanged(index(0), index(rowCount() - 1), {ChosenRole});
}

int MonthDaysModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

QVariant MonthDaysModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int day = m_days.at(index.row());
    switch (role) {
    case DayRole:
        return day;
    case ChosenRole:
        return m_picker.selectedDays().contains(MonthDay{m_month, day});
    default:
        return {};
    }
}

QHash<int, QByteArray> MonthDaysModel::roleNames() const
{
    return {{DayRole, "day"}, {ChosenRole, "chosen"}};
}

MonthDayGridModel::MonthDayGridModel(SeasonalPickerViewModel &picker)
{
    // Pushed in calendar order: data() and month() rely on month m sitting at index m - 1.
    for (int month = 1; month <= 12; ++month)
        m_months.push_back(std::make_unique<MonthDaysModel>(picker, month));
    // The signal does not say which day changed, so the months are all told to reread their chosen
    // role.
    connect(&picker, &SeasonalPickerViewModel::selectedDaysChanged, this, [this] {
        for (const std::unique_ptr<MonthDaysModel> &month : m_months)
            month->chosenChanged();
    });
}

int MonthDayGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_months.size());
}

QVariant MonthDayGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case MonthRole:
        return index.row() + 1;
    case NameRole:
        return SeasonalPickerViewModel::germanMonthNames().at(index.row());
    case DaysRole:
        // Handed out as a plain QObject pointer; the grid keeps ownership, so it is valid only
        // while the grid lives.
        return QVariant::fromValue(static_cast<QObject *>(m_months.at(index.row()).get()));
    default:
        return {};
    }
}

QHash<int, QByteArray> MonthDayGridModel::roleNames() const
{
    return {{MonthRole, "month"}, {NameRole, "name"}, {DaysRole, "days"}};
}

} // namespace tavrino
