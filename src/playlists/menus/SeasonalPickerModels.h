// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MonthDay.h"

#include <QAbstractListModel>
#include <QList>

#include <memory>
#include <vector>

namespace tavrino {

class SeasonalPickerViewModel;

// The chosen days of a picker in month and day order, with their display texts.
class ChosenDaysModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { MonthRole = Qt::UserRole + 1, DayRole, TextRole };

    explicit ChosenDaysModel(SeasonalPickerViewModel &picker);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const QList<MonthDay> &days() const { return m_days; }

signals:
    void countChanged();

private:
    void refresh();

    SeasonalPickerViewModel &m_picker;
    QList<MonthDay> m_days;
};

// Every holiday of the table in table order, with whether it is chosen.
class HolidayChoiceModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, ChosenRole };

    explicit HolidayChoiceModel(SeasonalPickerViewModel &picker);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    SeasonalPickerViewModel &m_picker;
};

// The day cells of one month, with whether each is chosen.
class MonthDaysModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { DayRole = Qt::UserRole + 1, ChosenRole };

    MonthDaysModel(SeasonalPickerViewModel &picker, int month);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    void chosenChanged();

private:
    SeasonalPickerViewModel &m_picker;
    int m_month;
    QList<int> m_days;
};

// The twelve months of the grid, January first, each with its German name and its day cells.
class MonthDayGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { MonthRole = Qt::UserRole + 1, NameRole, DaysRole };

    explicit MonthDayGridModel(SeasonalPickerViewModel &picker);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] MonthDaysModel &month(int month) const { return *m_months.at(month - 1); }

private:
    std::vector<std::unique_ptr<MonthDaysModel>> m_months;
};

} // namespace tavrino
