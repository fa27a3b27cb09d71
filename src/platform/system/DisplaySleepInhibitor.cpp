// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/DisplaySleepInhibitor.h"

#include "platform/system/Observable.h"

namespace tavrino {

// Derives the state from three facts: a grant outranks a pending request, and once inhibition is
// unwanted either one still counts as released.
void DisplaySleepInhibitor::updateState(bool wanted, bool granted, bool asking)
{
    State state = State::released;
    if (wanted && granted)
        state = State::held;
    else if (wanted && asking)
        state = State::requested;
    setIfChanged(this, m_state, state, [state](DisplaySleepInhibitor *self) { emit self->stateChanged(state); });
}

} // namespace tavrino
