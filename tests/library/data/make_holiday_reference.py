#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the reference dates of the German holiday table for 1900 to 2100.

Easter comes from dateutil's own computus, not from ours, so the test compares two
independent computations. One row per holiday and year: the year, the key and the holiday's
days as ISO dates separated by spaces, in the holiday's own order.

Usage: make_holiday_reference.py [output.csv]
"""

import csv
import datetime
import pathlib
import sys

from dateutil.easter import EASTER_WESTERN, easter

FIRST_YEAR = 1900
LAST_YEAR = 2100
WEDNESDAY = 2  # datetime.date.weekday(): Monday is 0

FIXED = {
    "newYear": [(1, 1)],
    "epiphany": [(1, 6)],
    "internationalWomensDay": [(3, 8)],
    "laborDay": [(5, 1)],
    "augsburgerPeaceFestival": [(8, 8)],
    "assumptionDay": [(8, 15)],
    "worldChildrensDay": [(9, 20)],
    "germanUnityDay": [(10, 3)],
    "reformationDay": [(10, 31)],
    "allSaintsDay": [(11, 1)],
    "christmas": [(12, 24), (12, 25), (12, 26)],
    "newYearsEve": [(12, 31)],
}

FROM_EASTER = {
    "maundyThursday": -3,
    "goodFriday": -2,
    "easterSunday": 0,
    "easterMonday": 1,
    "ascensionDay": 39,
    "whitSunday": 49,
    "whitMonday": 50,
    "corpusChristi": 60,
}

KEYS = [
    "newYear", "epiphany", "internationalWomensDay", "maundyThursday", "goodFriday",
    "easterSunday", "easterMonday", "laborDay", "ascensionDay", "whitSunday", "whitMonday",
    "corpusChristi", "augsburgerPeaceFestival", "assumptionDay", "worldChildrensDay",
    "germanUnityDay", "reformationDay", "allSaintsDay", "repentanceDay", "christmas",
    "newYearsEve",
]


def repentance_day(year):
    # The last Wednesday on or before 22 November, i.e. strictly before the 23rd.
    latest = datetime.date(year, 11, 22)
    return latest - datetime.timedelta(days=(latest.weekday() - WEDNESDAY) % 7)


def holiday_dates(key, year):
    if key in FIXED:
        return [datetime.date(year, month, day) for month, day in FIXED[key]]
    if key in FROM_EASTER:
        return [easter(year, EASTER_WESTERN) + datetime.timedelta(days=FROM_EASTER[key])]
    if key == "repentanceDay":
        return [repentance_day(year)]
    raise KeyError(key)


def main():
    default = pathlib.Path(__file__).with_name("german_holidays_1900_2100.csv")
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    with output.open("w", newline="", encoding="utf-8") as file:
        writer = csv.writer(file, lineterminator="\n")
        writer.writerow(["year", "key", "dates"])
        for year in range(FIRST_YEAR, LAST_YEAR + 1):
            for key in KEYS:
                days = " ".join(day.isoformat() for day in holiday_dates(key, year))
                writer.writerow([year, key, days])


if __name__ == "__main__":
    main()
