# Sourced by the benchmarks' reference scripts (compare_*.sh): ours and the peer taking turns
# in one run, so that a change of the machine's load falls on both.
#
#   take_turns ROUNDS OURS REFERENCE
# Runs the commands OURS and REFERENCE (functions, say) ROUNDS times, each going first in
# every other round, and prints the round and the load average before each.
take_turns() {
  local rounds=$1 ours=$2 reference=$3 round
  for round in $(seq "$rounds"); do
    echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
    if [ $((round % 2)) -eq 1 ]; then
      "$ours"
      "$reference"
    else
      "$reference"
      "$ours"
    fi
  done
}
