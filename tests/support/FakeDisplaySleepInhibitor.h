// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/DisplaySleepInhibitor.h"

#include <QStringList>

namespace tavrino::test {

// An inhibitor whose system answers as the test says: at once (granting or refusing, per
// `grants`) or, with `answersAtOnce` off, when the test calls answer(). It keeps the real
// inhibitor's rules: no stacked requests, a release while a request is on its way gives the
// grant back when it comes. `requests` counts what was asked of the system, `releases` what
// was given back, `reasons` every inhibit call.
class FakeDisplaySleepInhibitor final : public DisplaySleepInhibitor
{
    Q_OBJECT

public:
    using DisplaySleepInhibitor::DisplaySleepInhibitor;

    void inhibit(const QString &reason) override;
    void release() override;

    // Answers the request on its way; does nothing when there is none.
    void answer(bool granted);
    [[nodiscard]] bool hasPendingRequest() const { return m_pending; }
    // Grants the system holds right now.
    [[nodiscard]] int outstanding() const { return m_granted ? 1 : 0; }

    bool answersAtOnce = true;
    bool grants = true;
    int requests = 0;
    int releases = 0;
    QStringList reasons;

private:
    void refresh();

    bool m_wanted = false;
    bool m_pending = false;
    bool m_granted = false;
};

} // namespace tavrino::test
