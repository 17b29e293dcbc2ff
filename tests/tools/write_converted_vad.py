"""Converts the real Silero voice-activity weights (fetched by scripts/fetch-vad-model.sh, as
the install script does) into <data home>/Rivulet/Models, where the C++ suite loads them."""
from __future__ import annotations

import argparse
import os
import subprocess
import sys

FETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fetch-vad-model.sh")


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home; the weights go to DATA_HOME/Rivulet/Models")
    data_home = parser.parse_args(argv).data_home
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    from model_convert.silero.convert import convert

    onnx = subprocess.run(["bash", FETCH], check=True, capture_output=True, text=True).stdout.strip()
    print(convert(onnx, os.path.join(data_home, "Rivulet", "Models"), replace=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
