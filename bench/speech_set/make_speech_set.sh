#!/usr/bin/env bash
# Makes the speech set in OUT (see make_speech_set.py) with the interpreter of a virtual
# environment of requirements.txt, made in OUT/python on first use; the clips already in OUT
# are kept. When the model hub does not serve a voice, OUT/unavailable says why (the
# comparisons then report themselves skipped) and the run succeeds.
#
#   make_speech_set.sh OUT [--every N] [--clips LIST]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] && [ "${1#-}" = "$1" ] || { echo "usage: make_speech_set.sh OUT [--every N] [--clips LIST]" >&2; exit 2; }
out=$1
shift
mkdir -p "$out"
rm -f "$out/unavailable"
source "$here/../support/reference_python.sh"
reference_python --system-site-packages "$out/python" "piper, onnxruntime, numpy, soxr" --no-compile -r "$here/requirements.txt"
status=0
"$runtime" "$here/make_speech_set.py" "$out" "$@" 2>"$out/errors.txt" || status=$?
cat "$out/errors.txt" >&2
if [ "$status" -eq 3 ]; then
  tail -n 1 "$out/errors.txt" >"$out/unavailable"
  exit 0
fi
exit "$status"
