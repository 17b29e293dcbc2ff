"""Writes the converter's Whisper set of the base shape (six layers of width 512 each side,
the full multilingual vocabulary) from random weights into FOLDER, for the benchmark: the
three stages as the converter writes them and, beside them as references, the decoder
without its cross-attention memo ("TextDecoderWithoutMemo.mlmodelc") and the encoder and
decoder in their earlier form ("AudioEncoderBefore.mlmodelc", "TextDecoderBefore.mlmodelc":
the encoder's attention over a whole window's scores at once; every cache column converted
and attended, the logits as a product with the float embeddings). The special tokens' embeddings are zero, so that random weights never
pick one and every window decodes the benchmark's whole sample length.
Usage: write_base_shape_set.py FOLDER [--int8]"""
import dataclasses
import math
import os
import sys

import torch
from torch import Tensor, nn

import synthetic_whisper as synthetic
from model_convert.folder import write_model
from model_convert.whisper.checkpoint import WhisperCheckpoint
from model_convert.whisper.convert import DECODER_STAGE, ENCODER_STAGE, MEL_STAGE, build_stages, descriptions
from model_convert.whisper.networks import EncoderBlock, TextDecoder

WITHOUT_MEMO = "TextDecoderWithoutMemo.mlmodelc"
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


class EmbeddingProductDecoder(TextDecoder):
    """The decoder attending its whole cache, with its logits as a product with the float
    token embeddings."""

    def visible_columns(self, position: Tensor, length: int) -> int:
        return length

    def project(self, x: Tensor) -> Tensor:
        return torch.matmul(self.ln(x), self.token_embedding.weight.t())


def earlier_form(stages):
    encoder, decoder = stages[ENCODER_STAGE], stages[DECODER_STAGE]
    for block in encoder.blocks:
        block.__class__ = WholeScoresBlock
    decoder.__class__ = EmbeddingProductDecoder
    decoder.logits = nn.Identity()
    return encoder, decoder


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
    encoder, decoder = earlier_form(build_stages(checkpoint, precision))
    write_model(os.path.join(folder, ENCODER_BEFORE), encoder, described["encoder"])
    write_model(os.path.join(folder, DECODER_BEFORE), decoder, described["decoder"])


if __name__ == "__main__":
    write(sys.argv[1], "int8" if "--int8" in sys.argv[2:] else "float32")
