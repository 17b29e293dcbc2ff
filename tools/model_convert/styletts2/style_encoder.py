"""The reference encoders: a mel spectrogram [1, 1, 80, frames] into one style of 128 values,
through 2-D convolutions and four blocks that halve both axes."""
from __future__ import annotations

import math
from typing import List

import torch
from torch import nn
from torch.nn import functional

from model_convert.synthesis.layers import Linear, take
from model_convert.weights import Weights


class Conv2d(nn.Module):
    def __init__(self, weights: Weights, prefix: str, out_channels: int, in_channels: int, kernel: int,
                 stride: int = 1, padding: int = 0, groups: int = 1, bias: bool = True) -> None:
        super().__init__()
        self.register_buffer("weight", take(weights, prefix + "weight",
                                            [out_channels, in_channels // groups, kernel, kernel]))
        self.register_buffer("bias", take(weights, prefix + "bias", [out_channels]) if bias
                             else torch.zeros(out_channels))
        self.stride = stride
        self.padding = padding
        self.groups = groups

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return functional.conv2d(x, self.weight, self.bias, self.stride, self.padding, 1, self.groups)


class HalvingBlock(nn.Module):
    """(shortcut + residual) / √2: the shortcut a 1 × 1 convolution where the widths differ,
    then 2 × 2 average pooling (an odd last axis extended by its last column first); the
    residual LeakyReLU, convolution, a strided depthwise convolution, LeakyReLU, convolution."""

    def __init__(self, weights: Weights, prefix: str, dim_in: int, dim_out: int) -> None:
        super().__init__()
        self.conv1 = Conv2d(weights, prefix + "conv1.", dim_in, dim_in, 3, padding=1)
        self.down = Conv2d(weights, prefix + "downsample_res.conv.", dim_in, dim_in, 3, stride=2, padding=1,
                           groups=dim_in)
        self.conv2 = Conv2d(weights, prefix + "conv2.", dim_out, dim_in, 3, padding=1)
        self.learned_shortcut = dim_in != dim_out
        self.register_buffer("shortcut_weight", take(weights, prefix + "conv1x1.weight", [dim_out, dim_in, 1, 1])
                             if self.learned_shortcut else torch.zeros(0))
        self.scale = 1.0 / math.sqrt(2.0)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        shortcut = x
        if self.learned_shortcut:
            shortcut = functional.conv2d(shortcut, self.shortcut_weight)
        if shortcut.shape[-1] % 2 != 0:
            shortcut = torch.cat([shortcut, shortcut[:, :, :, -1:]], dim=-1)
        shortcut = functional.avg_pool2d(shortcut, 2)
        residual = self.conv1(functional.leaky_relu(x, 0.2))
        residual = self.conv2(functional.leaky_relu(self.down(residual), 0.2))
        return (shortcut + residual) * self.scale


class StyleEncoder(nn.Module):
    def __init__(self, weights: Weights, prefix: str, width: int, max_width: int, style: int) -> None:
        super().__init__()
        self.first = Conv2d(weights, prefix + "shared.0.", width, 1, 3, padding=1)
        blocks: List[HalvingBlock] = []
        for index in range(4):
            out = min(width * 2, max_width)
            blocks.append(HalvingBlock(weights, f"{prefix}shared.{index + 1}.", width, out))
            width = out
        self.blocks = nn.ModuleList(blocks)
        self.last = Conv2d(weights, prefix + "shared.6.", width, width, 5)
        self.output = Linear(weights, prefix + "unshared.", style, width)

    def forward(self, mel: torch.Tensor) -> torch.Tensor:
        x = self.first(mel)
        for block in self.blocks:
            x = block(x)
        x = self.last(functional.leaky_relu(x, 0.2))
        x = functional.leaky_relu(x.mean(dim=[2, 3]), 0.2)
        return self.output(x)
