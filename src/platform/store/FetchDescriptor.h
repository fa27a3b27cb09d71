// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

namespace tavrino {

// What a fetch returns: the objects of T that match the predicate (all when unset), sorted with
// a stable sort by `sortBy` (store order when unset), at most `limit` of them (all when negative).
template <class T>
struct FetchDescriptor
{
    std::function<bool(const T &)> predicate;
    std::function<bool(const T &, const T &)> sortBy;
    qsizetype limit = -1;
};

} // namespace tavrino
