"""Command line: convert one checkpoint into the user's models folder. The kind is read from
the checkpoint itself: a tar archive is Parakeet, a torch.save file or a folder with
config.json is Whisper."""
from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

from model_convert.errors import ConversionError
from model_convert.parakeet.convert import ENCODER_PRECISIONS, convert as convert_parakeet
from model_convert.progress import silent
from model_convert.whisper.catalogue import PRECISIONS as WHISPER_PRECISIONS
from model_convert.whisper.checkpoint import is_whisper_candidate
from model_convert.whisper.convert import convert as convert_whisper

# Whisper folders live where the application's hub client keeps the Whisper repository.
WHISPER_REPOSITORY = os.path.join("models", "kestrelinc", "susurra-coreml")


def _data_home() -> str:
    return os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")


def default_models_dir() -> str:
    return os.path.join(_data_home(), "Rivulet", "Models")


def default_whisper_dir() -> str:
    return os.path.join(_data_home(), "Quedra", WHISPER_REPOSITORY)


def print_progress(fraction: float) -> None:
    print(f"progress {fraction:.2f}", flush=True)


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="convert-model",
        description="Converts a Parakeet TDT 0.6B v2/v3 checkpoint (.nemo) or a Whisper checkpoint (.pt, or a "
                    "model-hub folder with config.json and safetensors) into the model folders Quedra loads.")
    parser.add_argument("checkpoint", help="the .nemo or .pt file, or the Whisper model-hub folder")
    parser.add_argument("--models-dir",
                        help=f"where model sets live (default: {default_models_dir()} for Parakeet, "
                             f"{default_whisper_dir()} for Whisper)")
    parser.add_argument("--version", choices=["v2", "v3"],
                        help="Parakeet version; by default read from the vocabulary size")
    parser.add_argument("--encoder", choices=ENCODER_PRECISIONS, default="int8",
                        help="Parakeet encoder weights: int8 as the application uses, or float32 "
                             "(default: %(default)s)")
    parser.add_argument("--whisper-precision", choices=WHISPER_PRECISIONS, default="float32",
                        help="Whisper weights: float32, or int8 linear layers for the catalogue's int8 form "
                             "(large-v3 turbo only) (default: %(default)s)")
    parser.add_argument("--force", action="store_true", help="replace a set already converted")
    parser.add_argument("--progress", action="store_true",
                        help="print a line \"progress <fraction>\" after each step, for a program running this one")
    args = parser.parse_args(argv)
    progress = print_progress if args.progress else silent
    try:
        if is_whisper_candidate(args.checkpoint):
            folder = convert_whisper(args.checkpoint, args.models_dir or default_whisper_dir(), args.force,
                                     args.whisper_precision, progress)
        else:
            folder = convert_parakeet(args.checkpoint, args.models_dir or default_models_dir(), args.version,
                                      args.encoder, args.force, progress)
    except ConversionError as failure:
        print(f"convert-model: {failure}", file=sys.stderr)
        return 1
    print(f"Converted into {folder}")
    return 0
