#!/usr/bin/env bash
# Whisper ours beside OpenAI's own package (PyPI's openai-whisper, CPU) on the same real
# checkpoints and the same recordings (Debian's pocketsphinx-testdata read speech), taking
# turns in one run: for each of tiny, base and small, bench_whisper_real_speech on the set
# the converter writes from the model-hub folder, then run_publisher.py on the same folder's
# safetensors; each side goes first in every other round, and the load average is printed
# before each round. int8 is ours on the set write_int8_set.py writes beside the publisher's
# model with torch's dynamic int8 linear layers (the package has no int8 form of its own).
# The publisher's side runs in a virtual environment in WORK made from requirements.txt over
# the system's torch (the one the converter runs on). Converted sets go into WORK and are
# reused. Pin it to the cores to measure on, e.g. `taskset -c 11-14`. Not run by ctest.
#   compare_publisher.sh BUILD_DIR HUB_ROOT WORK [float32|int8] [rounds] [threads] [runs]
# HUB_ROOT holds the hub folders whisper-tiny, whisper-base and whisper-small.
source "$(dirname "${BASH_SOURCE[0]}")/../../support/compare_script.sh"
tools=$(cd "$here/../../../tools" && pwd)
usage="usage: compare_publisher.sh BUILD_DIR HUB_ROOT WORK [float32|int8] [rounds] [threads] [runs]"
compare_arguments 3 "$usage" bench/whisper/bench_whisper_real_speech "$@"
hub=$(cd "$2" && pwd)
work=$(scratch_folder "$3")
precision=${4:-float32}
rounds=${5:-3}
threads=${6:-4}
runs=${7:-3}
case "$precision" in float32 | int8) ;; *) echo "$usage" >&2; exit 2 ;; esac
recordings=(/usr/share/pocketsphinx/test/data/librivox/*.wav)
export PYTHONPATH="$tools" PYTHONDONTWRITEBYTECODE=1

reference_python --system-site-packages "$work/openai-whisper" "whisper" -r "$here/requirements.txt"
python=$runtime
for size in tiny base small; do
  set_folder="$work/$precision/openai_whisper-$size"
  [ -d "$set_folder/TextDecoder.mlmodelc" ] && continue
  if [ "$precision" = int8 ]; then
    mkdir -p "$set_folder"
    /usr/bin/python3 "$here/write_int8_set.py" "$hub/whisper-$size" "$set_folder"
  else
    /usr/bin/python3 -m model_convert "$hub/whisper-$size" --models-dir "$work/float32" >/dev/null
  fi
done
ours() { "$bench" "$work/$precision/openai_whisper-$1" "$threads" "$runs" "${recordings[@]}"; }
theirs() {
  "$python" "$here/run_publisher.py" "$hub/whisper-$1" "$precision" "$threads" "$runs" "${recordings[@]}" 2>/dev/null
}
for round in $(seq "$rounds"); do
  round_header "$round"
  for size in tiny base small; do
    in_turn "$round" ours theirs "$size"
  done
done
