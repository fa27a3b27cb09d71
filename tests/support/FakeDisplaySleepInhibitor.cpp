// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeDisplaySleepInhibitor.h"

namespace tavrino::test {

void FakeDisplaySleepInhibitor::inhibit(const QString &reason)
{
    reasons << reason;
    m_wanted = true;
    // A grant in hand or a request on its way already covers this call.
    if (!m_granted && !m_pending) {
        ++requests;
        m_pending = true;
        if (answersAtOnce) {
            // Needs m_pending set beforehand, or answer() would return at once; it also refreshes
            // the state itself.
            answer(grants);
            return;
        }
    }
    refresh();
}

void FakeDisplaySleepInhibitor::release()
{
    m_wanted = false;
    if (m_granted) {
        m_granted = false;
        ++releases;
    }
    refresh();
}

void FakeDisplaySleepInhibitor::answer(bool granted)
{
    if (!m_pending)
        return;
    m_pending = false;
    // After a release in the meantime the grant is counted as given back without ever being held.
    if (granted && m_wanted)
        m_granted = true;
    else if (granted)
        ++releases;
    refresh();
}

void FakeDisplaySleepInhibitor::refresh()
{
    updateState(m_wanted, m_granted, m_pending);
}

} // namespace tavrino::test
