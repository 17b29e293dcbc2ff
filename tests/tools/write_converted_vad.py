"""Converts the real Silero voice-activity weights (fetched by scripts/fetch-vad-model.sh, as
the install script does) into <data home>/Rivulet/Models, where the C++ suite loads them."""
from __future__ import annotations

import os
import subprocess
import sys

from model_convert.silero.convert import convert

FETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fetch-vad-model.sh")


def main() -> int:
    data_home = sys.argv[1]
    onnx = subprocess.run(["bash", FETCH], check=True, capture_output=True, text=True).stdout.strip()
    print(convert(onnx, os.path.join(data_home, "Rivulet", "Models"), replace=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
