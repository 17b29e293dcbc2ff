#!/usr/bin/env bash
# The Silero detector ours beside ONNX Runtime on the publisher's own ONNX file, one thread,
# taking turns in one run: bench_vad_rtf on the set our converter writes from that file, then
# run_vad_onnx.py (PyPI's onnxruntime, installed into a virtual environment in WORK) on the
# file itself, both on the same minute of read speech; each side goes first in every other
# round, and the load average is printed before each round. The file is the one
# scripts/fetch-vad-model.sh fetches. Pin it to the cores to measure on, e.g.
# `taskset -c 4-7`. Not run by ctest.
#   compare_vad.sh BUILD_DIR WORK [rounds] [runs]
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
root=$(cd "$here/../../.." && pwd)
compare_arguments 2 "usage: compare_vad.sh BUILD_DIR WORK [rounds] [runs]" bench/vad/bench_vad_rtf "$@"
work=$(scratch_folder "$2")
rounds=${3:-3}
runs=${4:-5}
recordings=(/usr/share/pocketsphinx/test/data/librivox/*.wav)

model=$("$root/scripts/fetch-vad-model.sh" v6)
[ -d "$work/models/silero-vad" ] ||
  PYTHONPATH="$root/tools" /usr/bin/python3 -m model_convert "$model" --models-dir "$work/models" >/dev/null
onnxruntime_python "$work"
ours() { "$bench" --model "$work/models/silero-vad" --runs "$runs" | grep -v "^processor"; }
reference() { "$runtime" "$here/run_vad_onnx.py" "$model" "$runs" "${recordings[@]}"; }
take_turns "$rounds" ours reference
