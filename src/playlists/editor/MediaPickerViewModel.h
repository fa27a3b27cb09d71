// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"

#include <QObject>
#include <QString>

namespace tavrino {

// The editor's status toast: the latest message and whether it is on screen. A message shows the
// toast for 3 s from the moment it appeared; a later message while it is visible only replaces
// the text, so that text may stay for less.
class MediaPickerViewModel : public QObject
{
    Q_OBJECT
    // Null until the first message; the last message stays after the toast hides.
    Q_PROPERTY(QString duplicateAlertMessage READ duplicateAlertMessage NOTIFY duplicateAlertMessageChanged)
    Q_PROPERTY(bool showDuplicateAlert READ showDuplicateAlert NOTIFY showDuplicateAlertChanged)

public:
    static constexpr Duration visibleDuration = std::chrono::seconds(3);

    explicit MediaPickerViewModel(Scheduler &scheduler, QObject *parent = nullptr);

    QString duplicateAlertMessage() const { return m_message; }
    bool showDuplicateAlert() const { return m_visible; }

    void post(const QString &message);

signals:
    void duplicateAlertMessageChanged();
    void showDuplicateAlertChanged();

private:
    void setVisible(bool visible);

    Scheduler &m_scheduler;
    QString m_message;
    bool m_visible = false;
};

} // namespace tavrino
