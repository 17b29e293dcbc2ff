"""What the two vocoders' upsampling steps share: the residual blocks after the transposed
convolution (each step's share of the generator's "resblocks.", one a kernel) and their mean."""
from __future__ import annotations

from typing import Any

import torch
from torch import nn

from model_convert.synthesis.layers import AdaINResBlock1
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
