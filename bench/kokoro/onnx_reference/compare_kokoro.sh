#!/usr/bin/env bash
# Kokoro ours beside ONNX Runtime on the served 82M export, on the same phoneme ids, taking
# turns in one run: bench_kokoro_rtf (synthetic weights of the real shapes, the served export
# not being convertible) on a short text and on its own paragraph of three sentences (about
# 15 s of speech), whole and sentence by sentence, then run_kokoro_onnx.py on the ids that run
# printed, the paragraph's whole and then its sentences' in turn (the time to the first
# sentence's audio and the RTF over all); each side goes first in every other round,
# and the load average is printed before each round. ONNX Runtime (PyPI's onnxruntime) is
# installed into a virtual environment in WORK. Each side's real-time factor is over the audio
# it made (random weights choose their own durations); the time to the first audio compares
# directly. Pin it to the cores to measure on, e.g. `taskset -c 4-7`. Not run by ctest.
#   compare_kokoro.sh BUILD_DIR MODEL_ONNX WORK [rounds] [threads] [runs]
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
compare_arguments 3 "usage: compare_kokoro.sh BUILD_DIR MODEL_ONNX WORK [rounds] [threads] [runs]" bench/kokoro/bench_kokoro_rtf "$@"
model="$2"
work=$(scratch_folder "$3")
rounds=${4:-3}
threads=${5:-4}
runs=${6:-5}
short_text="Good morning, how are you today?"

onnxruntime_python "$work"
ours() {
  local ids="$1"
  shift
  "$bench" --runs "$runs" "$@" | tee "$ids.out" | grep -E "^(processor|sentence:|time to first|real-time|by sentence)"
  sed -n 's/^input ids: //p' "$ids.out" >"$ids"
  sed -n 's/^sentence ids: //p' "$ids.out" >"$ids.sentences"
}
theirs() {
  local ids="$1"
  "$runtime" "$here/run_kokoro_onnx.py" "$model" "$ids" "$threads" "$runs"
  if [ -s "$ids.sentences" ]; then
    "$runtime" "$here/run_kokoro_onnx.py" "$model" "$ids.sentences" "$threads" "$runs"
  fi
}
for round in $(seq "$rounds"); do
  round_header "$round"
  for length in short paragraph; do
    ids="$work/kokoro-$length.ids"
    text=()
    [ "$length" = short ] && text=(--text "$short_text")
    # The peer needs the ids of ours, so ours goes first in the first round.
    if [ $((round % 2)) -eq 1 ] || [ ! -s "$ids" ]; then
      ours "$ids" "${text[@]}"
      theirs "$ids"
    else
      theirs "$ids"
      ours "$ids" "${text[@]}"
    fi
  done
done
