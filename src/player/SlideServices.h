// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace tavrino {

class Clock;
class LocationNameService;
class Scheduler;

// What the map slides of a player window run on: its scheduler and clock for their reveal and
// camera, and its place-name service for the destination's name. The player's view model hands
// out its own, so its slides keep the player's time.
class SlideServices : public QObject
{
    Q_OBJECT

public:
    // All three must outlive this object.
    SlideServices(Scheduler &scheduler, const Clock &clock, LocationNameService &placeNames, QObject *parent = nullptr);

    [[nodiscard]] Scheduler &scheduler() const { return m_scheduler; }
    [[nodiscard]] const Clock &clock() const { return m_clock; }
    [[nodiscard]] LocationNameService &placeNames() const { return m_placeNames; }

private:
    Scheduler &m_scheduler;
    const Clock &m_clock;
    LocationNameService &m_placeNames;
};

} // namespace tavrino
