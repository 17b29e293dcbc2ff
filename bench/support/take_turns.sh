# Sourced by the benchmarks' reference scripts (compare_*.sh): ours and the peer taking turns
# in one run, so that a change of the machine's load falls on both.
#
#   round_header ROUND
# Prints the round and the load average, as each round starts.
round_header() {
  echo "round $1, load $(cut -d' ' -f1-3 /proc/loadavg)"
}

#   in_turn ROUND OURS REFERENCE [ARGUMENT]...
# Runs the commands OURS and REFERENCE with the ARGUMENTs, ours first in the odd rounds.
in_turn() {
  local round=$1 ours=$2 reference=$3
  shift 3
  if [ $((round % 2)) -eq 1 ]; then
    "$ours" "$@"
    "$reference" "$@"
  else
    "$reference" "$@"
    "$ours" "$@"
  fi
}

#   take_turns ROUNDS OURS REFERENCE
# Runs the commands OURS and REFERENCE (functions, say) ROUNDS times, each going first in
# every other round, and prints the round and the load average before each.
take_turns() {
  local rounds=$1 ours=$2 reference=$3 round
  for round in $(seq "$rounds"); do
    round_header "$round"
    in_turn "$round" "$ours" "$reference"
  done
}
