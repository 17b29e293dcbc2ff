"""What the two vocoders' upsampling steps share: the residual blocks after the transposed
convolution (each step's share of the generator's "resblocks.", one a kernel) and their mean,
and the path of the harmonic source into each step."""
from __future__ import annotations

import math
from typing import Any, Tuple

import torch
from torch import nn

from model_convert.synthesis.layers import AdaINResBlock1, Conv1d
from model_convert.weights import Weights


class UpsamplingStep(nn.Module):
    """A base for a step module: `add_blocks` in its constructor, `mean_of_blocks` in its forward."""

    def add_blocks(self, weights: Weights, prefix: str, index: int, width: int, shape: Any) -> None:
        """The blocks of step `index`, `width` channels wide; `shape` gives the residual
        kernels, their dilations and the style width."""
        first = index * len(shape.resblock_kernels)
        self.blocks = nn.ModuleList([
            AdaINResBlock1(weights, f"{prefix}resblocks.{first + j}.", width, kernel_size, dilations, shape.style)
            for j, (kernel_size, dilations) in enumerate(zip(shape.resblock_kernels, shape.resblock_dilations))])
        self.count = float(len(shape.resblock_kernels))

    def mean_of_blocks(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        total = torch.zeros_like(x)
        for block in self.blocks:
            total = total + block(x, s)
        return total / self.count


def source_path(weights: Weights, prefix: str, index: int, width: int, channels: int,
                shape: Any) -> Tuple[Conv1d, AdaINResBlock1]:
    """The generator's noise_convs and noise_res of step `index`: the source's `channels` at
    the output rate into the step's `width` at its rate, strided down by the later steps'
    rates with a residual block of kernel 7, or, at the last step, a pointwise convolution
    with one of kernel 11."""
    conv, res = f"{prefix}noise_convs.{index}.", f"{prefix}noise_res.{index}."
    if index + 1 < len(shape.upsample_rates):
        stride = math.prod(shape.upsample_rates[index + 1:])
        return (Conv1d(weights, conv, width, channels, 2 * stride, stride=stride, padding=(stride + 1) // 2),
                AdaINResBlock1(weights, res, width, 7, [1, 3, 5], shape.style))
    return Conv1d(weights, conv, width, channels, 1), AdaINResBlock1(weights, res, width, 11, [1, 3, 5], shape.style)
