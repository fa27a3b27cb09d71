# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: configure and build one build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

build_tree() { # build_tree <folder> [cmake options...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}
