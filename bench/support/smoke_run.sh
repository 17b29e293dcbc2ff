#!/usr/bin/env bash
# One smoke run of a benchmark program: removes SCRATCH (the program writes its models there
# afresh, making it), runs the program with its arguments, and removes SCRATCH again whatever
# the program's status, which is this script's.
#   smoke_run.sh SCRATCH PROGRAM [ARGUMENT]...
set -uo pipefail
scratch=$1
shift
rm -rf "$scratch"
mkdir -p "$(dirname "$scratch")"
"$@"
status=$?
rm -rf "$scratch"
exit "$status"
