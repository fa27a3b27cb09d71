// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"

#include <functional>
#include <optional>
#include <utility>

namespace tavrino {

// Puts `timer` (or nothing) into a timer field, stopping the timer held before, and emits
// `changed` on `object` when the field goes from set to unset or the other way.
template <class Object, class Signal>
void replaceTimer(Object *object, std::optional<ScheduledTimer> &field, std::optional<ScheduledTimer> timer,
                  Signal changed)
{
    if (field)
        field->cancel();
    const bool wasSet = field.has_value();
    field = std::move(timer);
    if (wasSet != field.has_value())
        std::invoke(changed, object);
}

} // namespace tavrino
