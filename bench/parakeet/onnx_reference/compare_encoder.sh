#!/usr/bin/env bash
# The Parakeet encoder on one 15 s window, ours beside ONNX Runtime's on the same network and
# weights, taking turns in one run: bench_parakeet_rtf --encoder-window on the benchmark's
# set of that precision, then ONNX Runtime (PyPI's onnxruntime, installed into a virtual
# environment in WORK) on the same encoder exported by export_encoder.py, for int8 with
# its linear layers quantized by quantize_encoder.py. Each line gives the median call, the
# first calls and the peak resident memory; the load average is printed before each round.
# Writes what it needs into WORK (the float32 set, 2.4 GB, and its export, 2.3 GB; the int8
# set, 0.6 GB, and its export, 0.6 GB) and uses what is already there. Pin it to the cores to
# measure on, e.g. `taskset -c 4-7`. Not run by ctest.
#   compare_encoder.sh BUILD_DIR WORK [float32|int8] [rounds] [threads]
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
usage="usage: compare_encoder.sh BUILD_DIR WORK [float32|int8] [rounds] [threads]"
compare_arguments 2 "$usage" bench/parakeet/bench_parakeet_rtf "$@"
work=$(scratch_folder "$2")
precision=${3:-float32}
rounds=${4:-3}
threads=${5:-4}
case "$precision" in
  float32) export="$work/onnx" ;;
  int8) export="$work/onnx-int8" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

[ -d "$work/set-$precision" ] || "$bench" --write-models "$work/set-$precision" "$precision"
[ -f "$work/onnx/encoder.onnx" ] || /usr/bin/python3 "$here/export_encoder.py" "$work/onnx"
if [ "$precision" = int8 ] && [ ! -f "$export/encoder.onnx" ]; then
  /usr/bin/python3 "$here/quantize_encoder.py" "$work/onnx" "$export"
fi
onnxruntime_python "$work"
ours() { "$bench" --encoder-window "$work/set-$precision" 7 "$threads" | tail -n 1; }
reference() { "$runtime" "$here/run_encoder.py" "$export" "$threads" 7; }
take_turns "$rounds" ours reference
