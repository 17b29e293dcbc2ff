#!/usr/bin/env bash
# Configures build/ (Ninja, ccache) when it is not configured yet, then builds it.
#   scripts/build.sh [--target NAME]... [CMAKE_OPTION]...
# Each --target builds only that target and what it needs (all targets when none is given);
# the other arguments go to cmake when it configures build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

source "$root/scripts/ccache-env.sh"

targets=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target)
      [ $# -ge 2 ] || { echo "usage: scripts/build.sh [--target NAME]... [CMAKE_OPTION]..." >&2; exit 2; }
      targets+=(--target "$2")
      shift 2
      ;;
    *)
      options+=("$1")
      shift
      ;;
  esac
done

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
fi
cmake --build build "${targets[@]}"
