"""Command line: convert one checkpoint into the user's models folder."""
from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

from parakeet_convert.convert import ENCODER_PRECISIONS, convert
from parakeet_convert.errors import ConversionError


def default_models_dir() -> str:
    data_home = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data_home, "Rivulet", "Models")


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="convert-model",
        description="Converts a Parakeet TDT 0.6B v2/v3 checkpoint (.nemo) into the model folders Quedra loads.")
    parser.add_argument("checkpoint", help="the .nemo file")
    parser.add_argument("--models-dir", default=default_models_dir(),
                        help="where model sets live (default: %(default)s)")
    parser.add_argument("--version", choices=["v2", "v3"],
                        help="model version; by default read from the vocabulary size")
    parser.add_argument("--encoder", choices=ENCODER_PRECISIONS, default="int8",
                        help="encoder weights: int8 as the application uses, or float32 (default: %(default)s)")
    parser.add_argument("--force", action="store_true", help="replace a set already converted")
    args = parser.parse_args(argv)
    try:
        folder = convert(args.checkpoint, args.models_dir, args.version, args.encoder, args.force)
    except ConversionError as failure:
        print(f"convert-model: {failure}", file=sys.stderr)
        return 1
    print(f"Converted into {folder}")
    return 0
