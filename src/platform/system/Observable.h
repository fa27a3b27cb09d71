// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <utility>

namespace tavrino {

// Stores `value` in `field` and emits `changed` on `object`, but only when the value differs:
// view models and services notify on change, never on a mere assignment. Returns whether it
// changed.
template <class Object, class Signal, class Field, class Value>
bool setIfChanged(Object *object, Field &field, Value &&value, Signal changed)
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    std::invoke(changed, object);
    return true;
}

} // namespace tavrino
