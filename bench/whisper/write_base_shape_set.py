"""Writes the converter's Whisper set of the base shape (six layers of width 512 each side,
the full multilingual vocabulary) from random weights into FOLDER, for the benchmark: the
three stages as the converter writes them and, beside them as references, the encoder in
an earlier form ("AudioEncoderBefore.mlmodelc": its attention over a whole window's scores at
once) and the decoder with its window's cross-attention keys and values in float32, as the
converter wrote it before they moved to float16 ("TextDecoderBefore.mlmodelc": the same network,
whose widening of them then changes nothing). The special
tokens' embeddings are zero, so that random weights never pick one and every window decodes
the benchmark's whole sample length.
Usage: write_base_shape_set.py FOLDER [--int8]"""
import math
import os
import sys

import torch
from torch import Tensor

import synthetic_whisper as synthetic
from earlier_whisper_decoder import float32_cross_state
from model_convert.folder import write_model
from model_convert.whisper.checkpoint import WhisperCheckpoint
from model_convert.whisper.convert import DECODER_STAGE, ENCODER_STAGE, MEL_STAGE, build_stages, descriptions
from model_convert.whisper.networks import EncoderBlock

ENCODER_BEFORE = "AudioEncoderBefore.mlmodelc"
DECODER_BEFORE = "TextDecoderBefore.mlmodelc"


class WholeScoresBlock(EncoderBlock):
    """The encoder layer with every query's scores over the window taken at once, scaled
    and masked afterwards."""

    def forward(self, x: Tensor) -> Tensor:
        h = self.attn_ln(x)
        attn = self.attn
        q, k, v = attn.query(h), attn.key(h), attn.value(h)
        scores = torch.matmul(attn.split(q), attn.split(k).transpose(1, 2)) / math.sqrt(attn.head_width)
        weights = torch.softmax(scores + torch.zeros(1, 1), dim=-1)
        context = torch.matmul(weights, attn.split(v)).transpose(0, 1).reshape(q.size(0), -1)
        x = x + attn.out(context)
        return x + self.mlp(self.mlp_ln(x))


def earlier_encoder(stages):
    encoder = stages[ENCODER_STAGE]
    for block in encoder.blocks:
        block.__class__ = WholeScoresBlock
    return encoder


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
    earlier = build_stages(checkpoint, precision)
    write_model(os.path.join(folder, ENCODER_BEFORE), earlier_encoder(earlier), described["encoder"])
    write_model(os.path.join(folder, DECODER_BEFORE), earlier[DECODER_STAGE], float32_cross_state(described["decoder"]))


if __name__ == "__main__":
    write(sys.argv[1], "int8" if "--int8" in sys.argv[2:] else "float32")
