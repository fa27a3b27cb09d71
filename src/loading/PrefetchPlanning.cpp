// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/PrefetchPlanning.h"

#include <algorithm>
#include <cmath>

namespace tavrino {

// Holds the arithmetic and the ordering behind prefetch plans, as functions that depend on their
// arguments alone.
int prefetchLookahead(double slideDuration)
{
    if (!(slideDuration > 0.0) || !std::isfinite(slideDuration))
        return 8;
    const double slides = std::ceil(8.0 / slideDuration);
    // Checked before the cast, because converting a double beyond the range of int is undefined.
    if (!std::isfinite(slides) || slides > 1e6)
        return 8;
    // Slides of 3 s give ceil(8 / 3) + 2 = 5; slides of 1 s give 10, cut to 8.
    return std::clamp(int(slides) + 2, 2, 8);
}

QList<MediaRef> orderByAvailability(const QList<MediaRef> &items, const QHash<QString, bool> &availability)
{
    QList<MediaRef> remote;
    QList<MediaRef> local;
    for (const MediaRef &item : items)
        (availability.value(item.localIdentifier, false) ? local : remote).append(item);
    return remote + local;
}

} // namespace tavrino
