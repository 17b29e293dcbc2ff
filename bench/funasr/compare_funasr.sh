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
source "$(dirname "${BASH_SOURCE[0]}")/../support/compare_script.sh"
compare_arguments 2 "usage: compare_funasr.sh BUILD_DIR WORK [rounds] [threads]" bench/funasr/bench_funasr_rtf "$@"
work=$(scratch_folder "$2")
rounds=${3:-3}
threads=${4:-4}
recording=/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav

if [ ! -f "$work/onnx/sensevoice/encoder.onnx" ]; then
  /usr/bin/python3 "$here/write_funasr_models.py" "$work/sets" --onnx "$work/onnx" "$recording"
fi
onnxruntime_python "$work"
reference() {
  for family in paraformer sensevoice; do
    echo -n "$family: "
    "$runtime" "$here/../parakeet/onnx_reference/run_encoder.py" "$work/onnx/$family" "$threads" 7
  done
}
ours() { "$bench" --sets "$work/sets" --runs 7 | grep RTF; }
take_turns "$rounds" ours reference
