#!/usr/bin/env bash
# Converts a Parakeet TDT checkpoint (.nemo), a Whisper checkpoint (.pt, or a model-hub
# folder with config.json and safetensors), the Silero voice-activity model (.onnx, which
# also needs python3-onnx), the speaker-diarization pipeline folder (--kind diarizer), a
# CAM++ checkpoint (--kind campplus), a FunASR folder (--kind fsmn-vad, paraformer or
# sensevoice), an LS-EEND checkpoint (--kind lseend --variant ...) or a speech-synthesis
# checkpoint (--kind kokoro, styletts2, supertonic, luxtts, neutts or neucodec) into the
# user's models folder, where Quedra finds it as already downloaded. Usage: scripts/convert-model.sh CHECKPOINT [options]
# (--help lists them). Needs Debian's python3-torch, python3-yaml, python3-numpy and
# python3-sentencepiece (scripts/install-deps.sh installs them).
# Installed, this script is <prefix>/libexec/quedra/convert-model and the Python package
# lies in <prefix>/share/quedra/converter; in the source tree the package is in tools/.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packages=
for candidate in "$here/../tools" "$here/../../share/quedra/converter"; do
  if [ -f "$candidate/model_convert/contract.json" ]; then
    packages=$(cd "$candidate" && pwd)
    break
  fi
done
if [ -z "$packages" ]; then
  echo "convert-model: the model_convert package is not beside $here" >&2
  exit 1
fi

# Debian's interpreter carries those packages; another python3 first on PATH would not.
python=${QUEDRA_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import torch, yaml, numpy, sentencepiece' 2>/dev/null; then
  echo "convert-model: $python lacks PyTorch, YAML, NumPy or SentencePiece; run scripts/install-deps.sh" >&2
  exit 1
fi
export PYTHONPATH="$packages${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
exec "$python" -m model_convert "$@"
