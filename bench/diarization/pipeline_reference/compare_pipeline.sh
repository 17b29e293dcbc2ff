#!/usr/bin/env bash
# The offline diarizer beside its publisher's own pipeline on the same weights: a pipeline
# folder in the published layout with random weights at the published sizes
# (tests/tools/synthetic_diarizer.py), converted by our converter for bench_offline_diarizer
# and read by the publisher's pipeline through its public API (run_pipeline.py, installed
# from PyPI by requirements.txt into a virtual environment in WORK), both on read speech
# looped to SECONDS. The programs take turns, round after round; each line gives the seconds,
# the real-time factor and the peak resident memory, and the load average is printed before
# each round. BEFORE, when given, is another build's bench_offline_diarizer, run in each round
# as well. Pin it to the cores to measure on, e.g. `taskset -c 4-7`. Not run by ctest.
#   compare_pipeline.sh BUILD_DIR WORK [seconds] [rounds] [reference rounds] [BEFORE]
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
root=$(cd "$here/../../.." && pwd)
compare_arguments 2 "usage: compare_pipeline.sh BUILD_DIR WORK [seconds] [rounds] [reference rounds] [BEFORE]" bench/diarization/bench_offline_diarizer "$@"
work=$(scratch_folder "$2")
seconds=${3:-600}
rounds=${4:-3}
reference_rounds=${5:-$rounds}
before=${6:-}
speech=/usr/share/pocketsphinx/test/data/librivox

[ -f "$work/pipeline/embedding/pytorch_model.bin" ] ||
  (cd "$root/tests/tools" &&
     /usr/bin/python3 -c "import sys, synthetic_diarizer as s; s.write_pipeline(sys.argv[1], s.Shape())" "$work/pipeline")
[ -d "$work/converted/speaker-diarization" ] ||
  "$root/scripts/convert-model.sh" "$work/pipeline" --kind diarizer --models-dir "$work/converted" >/dev/null
reference_python "$work/reference" "pyannote.audio" -r "$here/requirements.txt"
ours() {
  "$1" "$work/converted/speaker-diarization" "$seconds" batched 0 "$speech" |
    sed -n "s/^batched: /$2: /p; s/.*peak RSS so far/  peak RSS/p"
}
for round in $(seq "$rounds"); do
  round_header "$round"
  [ -z "$before" ] || ours "$before" before
  ours "$bench" ours
  if [ "$round" -le "$reference_rounds" ]; then
    "$runtime" "$here/run_pipeline.py" "$work/pipeline" "$seconds" 4 "$round" "$speech"/*.wav 2>/dev/null
  fi
done
