#!/usr/bin/env bash
# Paraformer-large and SenseVoice-Small on real speech, ours beside ONNX Runtime's on the same
# networks and weights, taking turns in one run: bench_funasr_rtf on the sets that
# write_funasr_models.py converts, then ONNX Runtime (PyPI's onnxruntime, installed into a
# virtual environment in WORK, as compare_encoder.sh does for Parakeet) through
# ../parakeet/onnx_reference/run_encoder.py on the converter's stages exported from the same
# checkpoints, on the first recording's features. Each of ours gives the real-time factor over
# all the recordings and the first recording's median call; each of ONNX Runtime's that
# recording's median call (its features computed beforehand, so without the front end ours
# includes). Writes what it needs into WORK (about 4 GB) and uses what is already there. Pin it
# to the cores to measure on, e.g. `taskset -c 4-7`. Not run by ctest.
#   compare_funasr.sh BUILD_DIR WORK [rounds] [threads]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/reference_python.sh"
source "$here/../support/take_turns.sh"
usage="usage: compare_funasr.sh BUILD_DIR WORK [rounds] [threads]"
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
bench="$1/bench/funasr/bench_funasr_rtf"
work=$(mkdir -p "$2" && cd "$2" && pwd)
rounds=${3:-3}
threads=${4:-4}
runtime_version=1.31.1
recording=/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav

if [ ! -f "$work/onnx/sensevoice/encoder.onnx" ]; then
  /usr/bin/python3 "$here/write_funasr_models.py" "$work/sets" --onnx "$work/onnx" "$recording"
fi
reference_python "$work/onnxruntime-$runtime_version" "numpy, onnxruntime" "onnxruntime==$runtime_version" numpy
reference() {
  for family in paraformer sensevoice; do
    echo -n "$family: "
    "$runtime" "$here/../parakeet/onnx_reference/run_encoder.py" "$work/onnx/$family" "$threads" 7
  done
}
ours() { "$bench" --sets "$work/sets" --runs 7 | grep RTF; }
take_turns "$rounds" ours reference
