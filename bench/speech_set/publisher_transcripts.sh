#!/usr/bin/env bash
# Writes the publishers' own transcripts of a speech set (make_speech_set.sh's folder SET) into
# TABLE, by default the table the comparison suite reads (tests/tools/data/
# publisher_transcripts.tsv): see publisher_transcripts.py. WORK keeps the model hub's folders
# (WORK/hub) and the virtual environments: WORK/nemo with PyPI's NeMo on the torch it was
# released with, WORK/whisper with openai-whisper on the system's torch. Both are made on
# first use; an environment already made elsewhere may be linked there instead.
#
#   publisher_transcripts.sh SET WORK [TABLE] [--threads N]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 2 ] || { echo "usage: publisher_transcripts.sh SET WORK [TABLE] [--threads N]" >&2; exit 2; }
set_folder=$1 work=$2
shift 2
table=$root/tests/tools/data/publisher_transcripts.tsv
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  table=$1
  shift
fi
hub=${HF_ENDPOINT:-https://huggingface.co}
source "$here/../support/reference_python.sh"

# The hub folder of REPOSITORY's FILES in WORK/hub/NAME, each fetched once.
fetch() {
  local name=$1 repository=$2 file
  shift 2
  mkdir -p "$work/hub/$name"
  for file in "$@"; do
    [ -f "$work/hub/$name/$file" ] && continue
    curl -sSfL --retry 3 -o "$work/hub/$name/$file.part" "$hub/$repository/resolve/main/$file"
    mv "$work/hub/$name/$file.part" "$work/hub/$name/$file"
  done
  folder=$work/hub/$name
}

# RECOGNIZER's column through the interpreter `runtime` on the hub folder `folder`; the other
# arguments go to publisher_transcripts.py.
transcribe() {
  local recognizer=$1
  shift
  PYTHONPATH="$root/tools" PYTHONDONTWRITEBYTECODE=1 \
    "$runtime" "$here/publisher_transcripts.py" "$recognizer" "$set_folder/manifest.tsv" "$table" \
    --hub-folder "$folder" "$@"
}

mkdir -p "$work"
reference_python "$work/nemo" "nemo.collections.asr" "torch==2.12.1" "nemo_toolkit[asr]==3.0.0"
fetch parakeet-tdt-0.6b-v3 nvidia/parakeet-tdt-0.6b-v3 config.json processor_config.json tokenizer.json \
  model.safetensors
transcribe parakeet "$@"
reference_python --system-site-packages "$work/whisper" "whisper" -r "$root/bench/whisper/publisher_reference/requirements.txt"
fetch whisper-tiny.en openai/whisper-tiny.en config.json generation_config.json model.safetensors
transcribe whisper "$@"
