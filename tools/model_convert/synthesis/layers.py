"""The small layers of the StyleTTS-family networks, built from checked weights: plain and
style-conditioned convolutions, the bidirectional LSTM, and the residual blocks whose
normalisation takes its scale and shift from a style vector."""
from __future__ import annotations

import math
from typing import List, Optional, Sequence

import torch
from torch import nn
from torch.nn import functional

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights


def take(weights: Weights, key: str, shape: Optional[Sequence[int]] = None) -> torch.Tensor:
    """The float32 tensor at `key`, checked against `shape` where one is given."""
    tensor = weights.get(key, shape)
    if not tensor.is_floating_point():
        raise UnsupportedModel(f"tensor '{key}' holds {tensor.dtype}, not floating-point weights")
    return tensor.to(torch.float32).clone()


def same_padding(kernel: int, dilation: int) -> int:
    return (kernel * dilation - dilation) // 2


class Conv1d(nn.Module):
    """A 1-D convolution whose weight is read as [out, in / groups, kernel] at `prefix`."""

    def __init__(self, weights: Weights, prefix: str, out_channels: int, in_channels: int, kernel: int,
                 stride: int = 1, padding: int = 0, dilation: int = 1, groups: int = 1, bias: bool = True) -> None:
        super().__init__()
        self.register_buffer("weight", take(weights, prefix + "weight", [out_channels, in_channels // groups, kernel]))
        self.register_buffer("bias", take(weights, prefix + "bias", [out_channels]) if bias else torch.zeros(out_channels))
        self.stride = stride
        self.padding = padding
        self.dilation = dilation
        self.groups = groups

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return functional.conv1d(x, self.weight, self.bias, self.stride, self.padding, self.dilation, self.groups)


class ConvTranspose1d(nn.Module):
    """A transposed 1-D convolution; its weight is [in, out / groups, kernel]."""

    def __init__(self, weights: Weights, prefix: str, in_channels: int, out_channels: int, kernel: int,
                 stride: int, padding: int, output_padding: int = 0, groups: int = 1) -> None:
        super().__init__()
        self.register_buffer("weight", take(weights, prefix + "weight", [in_channels, out_channels // groups, kernel]))
        self.register_buffer("bias", take(weights, prefix + "bias", [out_channels]))
        self.stride = stride
        self.padding = padding
        self.output_padding = output_padding
        self.groups = groups

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return functional.conv_transpose1d(x, self.weight, self.bias, self.stride, self.padding,
                                           self.output_padding, self.groups)


class Linear(nn.Module):
    def __init__(self, weights: Weights, prefix: str, out_features: int, in_features: int, bias: bool = True) -> None:
        super().__init__()
        self.register_buffer("weight", take(weights, prefix + "weight", [out_features, in_features]))
        self.register_buffer("bias", take(weights, prefix + "bias", [out_features]) if bias else torch.zeros(out_features))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return functional.linear(x, self.weight, self.bias)


def bidirectional_lstm(weights: Weights, prefix: str, input_size: int, hidden: int) -> nn.LSTM:
    """One bidirectional layer over [batch, time, features], hidden units per direction."""
    lstm = nn.LSTM(input_size, hidden, num_layers=1, batch_first=True, bidirectional=True)
    weights.load_into(lstm, prefix)
    for parameter in lstm.parameters():
        parameter.requires_grad_(False)
    return lstm.eval()


def lstm_hidden(weights: Weights, prefix: str) -> int:
    """Units per direction of the LSTM at `prefix`, from its recurrent weight [4 hidden, hidden]."""
    shape = weights.shape(prefix + "weight_hh_l0")
    if len(shape) != 2 or shape[0] != 4 * shape[1]:
        raise UnsupportedModel(f"tensor '{prefix}weight_hh_l0' has shape {list(shape)}, not an LSTM's")
    return shape[1]


class AdaIN1d(nn.Module):
    """Instance normalisation over time, then (1 + γ)·x + β with [γ, β] from the style. A
    stored affine pair is applied after the normalisation, as the publishers' module does
    when it has one; without one it is the identity."""

    def __init__(self, weights: Weights, prefix: str, channels: int, style: int) -> None:
        super().__init__()
        self.fc = Linear(weights, prefix + "fc.", 2 * channels, style)
        self.affine = weights.has(prefix + "norm.weight")
        self.register_buffer("norm_weight", take(weights, prefix + "norm.weight", [channels]) if self.affine
                             else torch.ones(channels))
        self.register_buffer("norm_bias", take(weights, prefix + "norm.bias", [channels]) if self.affine
                             else torch.zeros(channels))
        self.channels = channels

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        h = self.fc(s).unsqueeze(2)
        gamma = h[:, :self.channels]
        beta = h[:, self.channels:]
        normed = functional.instance_norm(x, eps=1e-5)
        if self.affine:
            normed = normed * self.norm_weight.unsqueeze(1) + self.norm_bias.unsqueeze(1)
        return (1 + gamma) * normed + beta


class AdaLayerNorm(nn.Module):
    """Layer normalisation over the last axis without affine terms, then (1 + γ)·x + β."""

    def __init__(self, weights: Weights, prefix: str, channels: int, style: int) -> None:
        super().__init__()
        self.fc = Linear(weights, prefix + "fc.", 2 * channels, style)
        self.channels = channels

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        h = self.fc(s).unsqueeze(1)
        gamma = h[:, :, :self.channels]
        beta = h[:, :, self.channels:]
        return (1 + gamma) * functional.layer_norm(x, [self.channels], eps=1e-5) + beta


class AdainResBlk1d(nn.Module):
    """(residual + shortcut) / √2, the residual being AdaIN, LeakyReLU, (upsampling), conv,
    AdaIN, LeakyReLU, conv; the shortcut a 1 × 1 convolution where the widths differ, after a
    nearest-neighbour doubling in an upsampling block."""

    def __init__(self, weights: Weights, prefix: str, dim_in: int, dim_out: int, style: int, upsample: bool) -> None:
        super().__init__()
        self.norm1 = AdaIN1d(weights, prefix + "norm1.", dim_in, style)
        self.norm2 = AdaIN1d(weights, prefix + "norm2.", dim_out, style)
        self.conv1 = Conv1d(weights, prefix + "conv1.", dim_out, dim_in, 3, padding=1)
        self.conv2 = Conv1d(weights, prefix + "conv2.", dim_out, dim_out, 3, padding=1)
        self.learned_shortcut = dim_in != dim_out
        self.register_buffer("shortcut_weight",
                             take(weights, prefix + "conv1x1.weight", [dim_out, dim_in, 1]) if self.learned_shortcut
                             else torch.zeros(0))
        self.upsample = upsample
        if upsample:
            self.pool = ConvTranspose1d(weights, prefix + "pool.", dim_in, dim_in, 3, stride=2, padding=1,
                                        output_padding=1, groups=dim_in)
        else:
            self.pool = nn.Identity()
        self.scale = 1.0 / math.sqrt(2.0)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        shortcut = x
        if self.upsample:
            shortcut = functional.interpolate(shortcut, scale_factor=2.0, mode="nearest")
        if self.learned_shortcut:
            shortcut = functional.conv1d(shortcut, self.shortcut_weight)
        residual = functional.leaky_relu(self.norm1(x, s), 0.2)
        residual = self.conv1(self.pool(residual))
        residual = self.conv2(functional.leaky_relu(self.norm2(residual, s), 0.2))
        return (residual + shortcut) * self.scale


class SnakeConv(nn.Module):
    """AdaIN, the periodic activation x + sin²(αx)/α, then a convolution: one half of a
    style-conditioned residual unit."""

    def __init__(self, weights: Weights, norm: str, alpha: str, conv: str, channels: int, kernel: int,
                 dilation: int, style: int) -> None:
        super().__init__()
        self.norm = AdaIN1d(weights, norm, channels, style)
        self.register_buffer("alpha", take(weights, alpha, [1, channels, 1]))
        self.conv = Conv1d(weights, conv, channels, channels, kernel, padding=same_padding(kernel, dilation),
                           dilation=dilation)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        x = self.norm(x, s)
        x = x + torch.sin(self.alpha * x) ** 2 / self.alpha
        return self.conv(x)


class ResidualUnit(nn.Module):
    """x + second(first(x)): the dilated SnakeConv, then the undilated one."""

    def __init__(self, first: SnakeConv, second: SnakeConv) -> None:
        super().__init__()
        self.first = first
        self.second = second

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        return x + self.second(self.first(x, s), s)


class AdaINResBlock1(nn.Module):
    """Residual units in a row, one per dilation."""

    def __init__(self, weights: Weights, prefix: str, channels: int, kernel: int, dilations: Sequence[int],
                 style: int) -> None:
        super().__init__()
        units: List[ResidualUnit] = []
        for index, dilation in enumerate(dilations):
            units.append(ResidualUnit(
                SnakeConv(weights, f"{prefix}adain1.{index}.", f"{prefix}alpha1.{index}", f"{prefix}convs1.{index}.",
                          channels, kernel, dilation, style),
                SnakeConv(weights, f"{prefix}adain2.{index}.", f"{prefix}alpha2.{index}", f"{prefix}convs2.{index}.",
                          channels, kernel, 1, style)))
        self.units = nn.ModuleList(units)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        for unit in self.units:
            x = unit(x, s)
        return x
