#!/usr/bin/env bash
# Every figure of the Whisper benchmark with one command: the float32 set, then the int8
# set, each beside its earlier forms in the same run, with the load average printed before
# each run. Usage: whisper_rtf_all.sh [BUILD_DIR]
set -euo pipefail
build=${1:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build"}
for precision in float32 int8; do
  echo "== ${precision}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
  flag=()
  [ "$precision" = int8 ] && flag=(--int8)
  OMP_WAIT_POLICY=passive "$build/bench/whisper/bench_whisper_rtf" "${flag[@]}"
done
