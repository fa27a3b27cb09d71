// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaRef.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tavrino {

// How many upcoming items to prefetch for a slide duration in seconds: the slides of eight
// seconds of playback plus two, between 2 and 8; 8 for durations that are not positive and finite.
int prefetchLookahead(double slideDuration);

// Items whose data is not on this machine (false or missing) first, then the local ones; each
// group keeps its order.
QList<MediaRef> orderByAvailability(const QList<MediaRef> &items, const QHash<QString, bool> &availability);

} // namespace tavrino
