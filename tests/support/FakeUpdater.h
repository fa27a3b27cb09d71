// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Updater.h"

namespace tavrino::test {

// An updater driven by the test: it counts starts, checks and writes of the automatic-check
// setting, and reports whatever can-check state and check outcome the test sets.
class FakeUpdater final : public Updater
{
    Q_OBJECT

public:
    explicit FakeUpdater(QObject *parent = nullptr) : Updater(parent) {}

    void start() override { ++starts; }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        ++automaticWrites;
        m_automatic = enabled;
    }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override
    {
        ++checks;
        emit checkStarted(true);
    }

    // The stored setting as the updater found it at start, without counting a write.
    void presetAutomatic(bool enabled) { m_automatic = enabled; }
    void setCanCheck(bool canCheck)
    {
        m_canCheck = canCheck;
        emit canCheckForUpdatesChanged(canCheck);
    }
    void finishCheck(const UpdateCheckReport &report, bool userInitiated = true)
    {
        emit checkFinished(report, userInitiated);
    }

    int starts = 0;
    int checks = 0;
    int automaticWrites = 0;

private:
    bool m_automatic = false;
    bool m_canCheck = false;
};

} // namespace tavrino::test
