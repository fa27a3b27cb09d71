# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: configure and build one build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

configure_tree() { # configure_tree <folder> [cmake options...]
  local dir=$1
  shift
  local launcher=()
  # ccache, where installed, makes rebuilds in other checkouts of the tree cheap. Paths inside the
  # checkout are hashed relative to it, so a fresh clone elsewhere finds what another one compiled.
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  fi
  cmake -S "$root" -B "$dir" -G Ninja -Wno-dev "${launcher[@]}" "$@" >/dev/null
}

build_tree() { # build_tree <folder> [cmake options...]: everything, tests and benchmarks too
  configure_tree "$@"
  cmake --build "$1" --parallel "$jobs"
}
