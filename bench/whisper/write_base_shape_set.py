"""Writes the converter's Whisper set of the base shape (six layers of width 512 each side,
the full multilingual vocabulary) from random weights into FOLDER, for the benchmark: the
three stages as the converter writes them and, beside them as the reference, the decoder
without its cross-attention memo ("TextDecoderWithoutMemo.mlmodelc"). The special tokens'
embeddings are zero, so that random weights never pick one and every window decodes the
benchmark's whole sample length. Usage: write_base_shape_set.py FOLDER [--int8]"""
import dataclasses
import os
import sys

import torch

import synthetic_whisper as synthetic
from model_convert.folder import write_model
from model_convert.whisper.checkpoint import WhisperCheckpoint
from model_convert.whisper.convert import DECODER_STAGE, ENCODER_STAGE, MEL_STAGE, build_stages, descriptions

WITHOUT_MEMO = "TextDecoderWithoutMemo.mlmodelc"


def write(folder: str, precision: str) -> None:
    dims = synthetic.Dims()
    tensors = synthetic.state_dict(dims, seed=7, dtype=torch.float32)
    tensors["decoder.token_embedding.weight"][synthetic.end_of_text(dims.n_vocab):] = 0.0
    checkpoint = WhisperCheckpoint("base-shape", dims.as_dict(), tensors, {})
    metadata = {"variant": "base", "precision": precision}
    described = descriptions(dims.as_dict(), metadata)
    stages = build_stages(checkpoint, precision)
    for name, key in ((MEL_STAGE, "mel"), (ENCODER_STAGE, "encoder"), (DECODER_STAGE, "decoder")):
        write_model(os.path.join(folder, name), stages[name], described[key])
    # Without the memo, the decoder keeps nothing between calls and may run them at once.
    without_memo = build_stages(checkpoint, precision, memo_entries=0)[DECODER_STAGE]
    plain = dataclasses.replace(described["decoder"], metadata=metadata)
    write_model(os.path.join(folder, WITHOUT_MEMO), without_memo, plain)


if __name__ == "__main__":
    write(sys.argv[1], "int8" if "--int8" in sys.argv[2:] else "float32")
