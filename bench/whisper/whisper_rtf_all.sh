#!/usr/bin/env bash
# Every figure of the Whisper benchmark with one command: the float32 set, then the int8
# set, each beside its earlier forms in the same run, at 4 threads per model call and at 1,
# with the load average printed before each run. The wait policy is the caller's (OpenMP's
# default unless OMP_WAIT_POLICY says otherwise): the default is what the application runs
# with; see the benchmark's notes for what passive threads do to its figures.
# Usage: whisper_rtf_all.sh [BUILD_DIR]
set -euo pipefail
build=${1:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build"}
for precision in float32 int8; do
  echo "== ${precision}; wait policy: ${OMP_WAIT_POLICY:-default}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
  flag=()
  [ "$precision" = int8 ] && flag=(--int8)
  "$build/bench/whisper/bench_whisper_rtf" "${flag[@]}" --threads 4,1
done
