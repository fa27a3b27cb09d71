// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/SlideServices.h"

#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"

namespace tavrino {

SlideServices::SlideServices(QObject *parent)
    : SlideServices(Scheduler::system(), Clock::system(), LocationNameService::shared(), parent)
{
}

SlideServices::SlideServices(Scheduler &scheduler, const Clock &clock, LocationNameService &placeNames, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_clock(clock), m_placeNames(placeNames)
{
}

} // namespace tavrino
