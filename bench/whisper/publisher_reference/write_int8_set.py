"""Writes a model-hub Whisper folder's weights as the converter's int8 set (every linear layer
of the encoder and decoder dynamically quantized, as its int8 large-v3-turbo set is) into
FOLDER, for the benchmark: the catalogue ships int8 only of that one model, so the converter
itself refuses the smaller ones.

    write_int8_set.py HUB_FOLDER FOLDER
"""
import os
import shutil
import sys

from model_convert.folder import write_model
from model_convert.whisper.catalogue import variant_name
from model_convert.whisper.checkpoint import read_whisper_checkpoint
from model_convert.whisper.convert import DECODER_STAGE, ENCODER_STAGE, MEL_STAGE, build_stages, descriptions


def main(hub: str, folder: str) -> None:
    checkpoint = read_whisper_checkpoint(hub)
    metadata = {"source": os.path.basename(os.path.normpath(hub)), "variant": variant_name(checkpoint.dims),
                "precision": "int8"}
    described = descriptions(checkpoint.dims, metadata)
    stages = build_stages(checkpoint, "int8")
    for name, key in ((MEL_STAGE, "mel"), (ENCODER_STAGE, "encoder"), (DECODER_STAGE, "decoder")):
        write_model(os.path.join(folder, name), stages[name], described[key])
    for name, path in checkpoint.tokenizer_files.items():
        shutil.copyfile(path, os.path.join(folder, name))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: write_int8_set.py HUB_FOLDER FOLDER")
    main(sys.argv[1], sys.argv[2])
