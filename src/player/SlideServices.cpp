// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideServices.h"

namespace tavrino {

// Stores references to a scheduler, a clock and a place-name service without owning them, for
// slides to share.
SlideServices::SlideServices(Scheduler &scheduler, const Clock &clock, LocationNameService &placeNames, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock), m_placeNames(placeNames)
{
}

} // namespace tavrino
