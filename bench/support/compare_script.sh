# Sourced first by the benchmarks' reference scripts (compare_*.sh), as
#   source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
# what they all begin with: the shell's strict mode, `here` set to the script's own folder, and
# the helpers reference_python.sh and take_turns.sh give.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/reference_python.sh"
source "$(dirname "${BASH_SOURCE[0]}")/take_turns.sh"

#   compare_arguments COUNT USAGE PROGRAM ARGUMENT...
# Exits with status 2, printing USAGE, when fewer than COUNT ARGUMENTs are given; else sets
# `bench` to the benchmark PROGRAM (its path in a build folder) in the build folder that the
# first ARGUMENT names.
compare_arguments() {
  local count=$1 usage=$2 program=$3
  shift 3
  [ $# -ge "$count" ] || { echo "$usage" >&2; exit 2; }
  bench="$1/$program"
}

#   scratch_folder FOLDER
# Makes FOLDER when it is missing and prints its absolute path.
scratch_folder() {
  mkdir -p "$1" && cd "$1" && pwd
}
