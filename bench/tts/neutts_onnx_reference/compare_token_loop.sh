#!/usr/bin/env bash
# The NeuTTS per-token loop, ours beside ONNX Runtime's on the same network and weights, taking
# turns in one run: bench_neutts_token_loop's step in float32 and in int8 on THREADS threads,
# then ONNX Runtime (PyPI's onnxruntime, installed into a virtual environment in
# WORK) on the same decode step exported by export_decode.py, in float32 and in the int8 form
# quantize_decode.py writes. The load average is printed before each round. Writes what it
# needs into WORK (the decode model, 1.1 GB, its export, 1.1 GB, and the int8 export, 0.3 GB;
# the export takes about 4 GB of memory)
# and uses what is already there. Pin it to the cores to measure on, e.g. `taskset -c 4-7`.
# Not run by ctest.
#   compare_token_loop.sh BUILD_DIR WORK [rounds] [threads]
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
compare_arguments 2 "usage: compare_token_loop.sh BUILD_DIR WORK [rounds] [threads]" bench/tts/bench_neutts_token_loop "$@"
work=$(scratch_folder "$2")
rounds=${3:-3}
threads=${4:-4}

[ -f "$work/model/model.pt" ] || "$bench" --write-model "$work/model"
[ -f "$work/onnx/decode.onnx" ] || /usr/bin/python3 "$here/export_decode.py" "$work/model" "$work/onnx"
onnxruntime_python "$work" onnx
[ -f "$work/onnx-int8/decode.onnx" ] || "$runtime" "$here/quantize_decode.py" "$work/onnx" "$work/onnx-int8"
ours() { "$bench" --benchmark_filter="Ours.*/$threads/" 2>/dev/null | grep BM_; }
theirs() {
  "$runtime" "$here/run_decode.py" "$work/onnx" "$threads" 3
  "$runtime" "$here/run_decode.py" "$work/onnx-int8" "$threads" 3
}
take_turns "$rounds" ours theirs
