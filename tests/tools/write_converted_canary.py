"""Converts a synthetic Canary checkpoint into <data home>/Rivulet/Models in both precisions
the converter makes, as the user's convert command does, for the C++ suite that transcribes
with it."""
from __future__ import annotations

import argparse
import os
import sys
import tempfile


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("data_home", help="the data home whose Rivulet/Models folder receives the set")
    args = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_canary
    from model_convert.cli import main as convert

    models = os.path.join(args.data_home, "Rivulet", "Models")
    with tempfile.TemporaryDirectory() as scratch:
        path = synthetic_canary.write_checkpoint(os.path.join(scratch, "canary-1b-v2.nemo"), synthetic_canary.Shape(),
                                                 seed=5, half=True)
        for precision in ("fp16", "int8"):
            if convert([path, "--models-dir", models, "--canary-precision", precision, "--force"]) != 0:
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
