#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every include between source folders points down the layer order.

    check_layers.py <src>           fails (exit 1) on any include that points up or sideways, or
                                    along an arrow listed as forbidden
    check_layers.py <src> --graph   prints every include arrow between folders with its count
"""
import pathlib
import re
import sys
from collections import Counter

# Lower numbers lie further down. Folders on one level may not include each other.
LAYERS = {
    "platform": 0,
    "model": 1,
    "loading": 2,
    "library": 2,
    "player": 3,
    "playlists": 4,
    "app": 5,
}

# The rooms of app, in the same sense: the start-up serves every room, the application frame holds
# the gate and the player windows, and main (app itself) sits on top of them all.
APP_ROOMS = {
    "app/startup": 0,
    "app/gate": 1,
    "app/playerwindow": 1,
    "app/qmltypes": 1,
    "app/frame": 2,
    "app": 3,
}

# Arrows the layer order would allow but that must stay absent: (source folder, target folder).
FORBIDDEN = {
    ("platform/maps", "platform/photos"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(relative: pathlib.PurePosixPath) -> str:
    """The subsystem folder a path belongs to: <folder>/<room> below platform and app, else the top
    folder."""
    parts = relative.parts
    if parts[0] in ("platform", "app") and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def layer_of(folder: str) -> int:
    return LAYERS[folder.split("/")[0]]


def arrows(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = folder_of(pathlib.PurePosixPath(path.relative_to(src).as_posix()))
        for target_path in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = pathlib.PurePosixPath(target_path)
            if len(target.parts) < 2 or target.parts[0] not in LAYERS:
                continue
            target_folder = folder_of(target)
            if target_folder != source:
                yield path.relative_to(src).as_posix(), source, target_folder


def points_up(source: str, target: str) -> bool:
    if source in APP_ROOMS and target in APP_ROOMS:
        return APP_ROOMS[target] >= APP_ROOMS[source]
    return layer_of(target) >= layer_of(source) and source.split("/")[0] != target.split("/")[0]


def main() -> int:
    src = pathlib.Path(sys.argv[1])
    found = list(arrows(src))
    if "--graph" in sys.argv[2:]:
        for (source, target), count in sorted(Counter((s, t) for _, s, t in found).items()):
            print(f"{count:4d}  {source} -> {target}")
        return 0
    wrong = [(f, s, t) for f, s, t in found if points_up(s, t) or (s, t) in FORBIDDEN]
    for file, source, target in wrong:
        print(f"{file}: {source} may not include {target}")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
