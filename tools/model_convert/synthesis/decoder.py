"""The decoder's front: the aligned text features, pitch and energy through style-conditioned
residual blocks into the vocoder's input at twice the frame rate."""
from __future__ import annotations

import torch
from torch import nn

from model_convert.errors import UnsupportedModel
from model_convert.synthesis.layers import AdainResBlk1d, Conv1d
from model_convert.synthesis.predictor import block_width, count_blocks
from model_convert.weights import Weights


class DecodeBlock(nn.Module):
    """One decode block with the side inputs appended in front of it."""

    def __init__(self, block: AdainResBlk1d, with_side_inputs: bool) -> None:
        super().__init__()
        self.block = block
        self.with_side_inputs = with_side_inputs

    def forward(self, x: torch.Tensor, side: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        if self.with_side_inputs:
            x = torch.cat([x, side], dim=1)
        return self.block(x, s)


class DecoderFront(nn.Module):
    """asr [1, hidden, F], F0 and N [1, 2F] and the timbre style into [1, width, 2F]."""

    def __init__(self, weights: Weights, prefix: str, hidden: int, style: int) -> None:
        super().__init__()
        self.f0_conv = Conv1d(weights, prefix + "F0_conv.", 1, 1, 3, stride=2, padding=1)
        self.n_conv = Conv1d(weights, prefix + "N_conv.", 1, 1, 3, stride=2, padding=1)
        encoded = block_width(weights, prefix + "encode.conv1.weight")
        self.encode = AdainResBlk1d(weights, prefix + "encode.", hidden + 2, encoded, style, upsample=False)
        residual = block_width(weights, prefix + "asr_res.0.weight")
        self.asr_res = Conv1d(weights, prefix + "asr_res.0.", residual, hidden, 1)
        count = count_blocks(weights, prefix + "decode.", ".conv1.weight")
        if count == 0:
            raise UnsupportedModel(f"the checkpoint has no tensor '{prefix}decode.0.conv1.weight'")
        blocks = []
        width = encoded
        side_inputs = True  # appended up to and including the first upsampling block
        for index in range(count):
            block = f"{prefix}decode.{index}."
            upsample = weights.has(block + "pool.weight")
            out = block_width(weights, block + "conv1.weight")
            blocks.append(DecodeBlock(AdainResBlk1d(weights, block, width + residual + 2 if side_inputs else width,
                                                    out, style, upsample), side_inputs))
            side_inputs = side_inputs and not upsample
            width = out
        if side_inputs:
            raise UnsupportedModel("the decoder has no upsampling block")
        self.blocks = nn.ModuleList(blocks)
        self.width = width

    def forward(self, asr: torch.Tensor, f0: torch.Tensor, n: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        f0 = self.f0_conv(f0.unsqueeze(1))
        n = self.n_conv(n.unsqueeze(1))
        x = self.encode(torch.cat([asr, f0, n], dim=1), s)
        side = torch.cat([self.asr_res(asr), f0, n], dim=1)
        for block in self.blocks:
            x = block(x, side, s)
        return x
