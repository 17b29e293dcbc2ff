"""The SAN-M encoder Paraformer and SenseVoice share: inputs scaled by the square root of the
model width, sinusoidal positions added, then pre-norm layers whose attention carries an FSMN
memory (a depthwise convolution over the values) beside its heads. The first layer widens the
features to the model width and so has no residual around its attention. Layer norms use the
family's own epsilon (1e-12 for Paraformer, 1e-5 for SenseVoice)."""
from __future__ import annotations

import math
from typing import Any, Dict, List

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.funasr.files import expect, section
from model_convert.weights import Weights

def count_layers(weights: Weights, pattern: str) -> int:
    count = 0
    while weights.has(pattern.format(count)):
        count += 1
    return count


def read_heads(config: Dict[str, Any], where: str, width: int) -> int:
    """The attention heads a section configures; the tensors do not tell them."""
    heads = section(config, where).get("attention_heads")
    if not isinstance(heads, int) or isinstance(heads, bool) or heads < 1 or width % heads:
        raise UnsupportedModel(f"{where}.attention_heads is {heads!r}; a positive divisor of {width} is needed")
    return heads


def check_memory(config: Dict[str, Any], where: str) -> None:
    """The FSMN memory is centred (no shift): a shifted one reads a different window."""
    expect(config, where, {"sanm_shfit": 0})


def linear(weights: Weights, prefix: str, bias: bool = True) -> torch.nn.Linear:
    rows, columns = weights.shape(prefix + "weight")
    module = torch.nn.Linear(columns, rows, bias=bias)
    weights.load_into(module, prefix)
    return module


def layer_norm(weights: Weights, prefix: str, eps: float) -> torch.nn.LayerNorm:
    module = torch.nn.LayerNorm(weights.shape(prefix + "weight")[0], eps=eps)
    weights.load_into(module, prefix)
    return module


def memory_block(weights: Weights, key: str, width: int) -> torch.nn.Conv1d:
    """The depthwise convolution of an FSMN memory, [width, 1, kernel] in the checkpoint."""
    shape = weights.shape(key)
    if len(shape) != 3 or shape[0] != width or shape[1] != 1 or shape[2] % 2 != 1:
        raise UnsupportedModel(f"tensor '{key}' has shape {shape}; a memory of {width} channels and an odd kernel "
                               "is needed")
    module = torch.nn.Conv1d(width, width, shape[2], groups=width, bias=False)
    with torch.no_grad():
        module.weight.copy_(weights.get(key))
    return module


class Memory(torch.nn.Module):
    """The FSMN memory over [B, T, C] rows: masked rows zeroed, then (conv + rows), masked
    again. The kernel is centred: (k − 1)/2 zeros on each side."""

    def __init__(self, conv: torch.nn.Conv1d) -> None:
        super().__init__()
        self.conv = conv
        self.pad = (conv.kernel_size[0] - 1) // 2

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        m = mask.unsqueeze(2)
        x = x * m
        memory = self.conv(F.pad(x.transpose(1, 2), (self.pad, self.pad))).transpose(1, 2)
        return (memory + x) * m


def attend(q: torch.Tensor, k: torch.Tensor, v: torch.Tensor, key_mask: torch.Tensor, heads: int) -> torch.Tensor:
    """Scaled dot-product heads over [B, T, C] queries and [B, S, C] keys and values; keys whose
    mask is 0 get no weight. [B, T, C] out, heads joined."""
    batch, width = q.size(0), q.size(2)
    size = width // heads
    q = q.reshape(batch, -1, heads, size).transpose(1, 2) * (size ** -0.5)
    k = k.reshape(batch, -1, heads, size).transpose(1, 2)
    v = v.reshape(batch, -1, heads, size).transpose(1, 2)
    masked = (key_mask == 0).unsqueeze(1).unsqueeze(2)
    # The lowest float rather than −∞: a row with every key masked stays finite (its weights
    # are zeroed below anyway).
    scores = torch.matmul(q, k.transpose(2, 3)).masked_fill(masked, -3.4028234663852886e38)
    weights = torch.softmax(scores, dim=-1).masked_fill(masked, 0.0)
    return torch.matmul(weights, v).transpose(1, 2).reshape(batch, -1, width)


class SanmAttention(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, width: int, heads: int) -> None:
        super().__init__()
        self.qkv = linear(weights, prefix + "linear_q_k_v.")
        if self.qkv.out_features != 3 * width:
            raise UnsupportedModel(f"tensor '{prefix}linear_q_k_v.weight' gives {self.qkv.out_features} values; "
                                   f"{3 * width} are needed")
        self.memory = Memory(memory_block(weights, prefix + "fsmn_block.weight", width))
        self.out = linear(weights, prefix + "linear_out.")
        self.heads, self.width = heads, width

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        q, k, v = torch.split(self.qkv(x), self.width, dim=2)
        return self.out(attend(q, k, v, mask, self.heads)) + self.memory(v, mask)


class SanmLayer(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, width: int, heads: int, eps: float) -> None:
        super().__init__()
        self.norm1 = layer_norm(weights, prefix + "norm1.", eps)
        self.attention = SanmAttention(weights, prefix + "self_attn.", width, heads)
        self.norm2 = layer_norm(weights, prefix + "norm2.", eps)
        self.w1 = linear(weights, prefix + "feed_forward.w_1.")
        self.w2 = linear(weights, prefix + "feed_forward.w_2.")
        # The widening first layer has nothing of its own width to add its attention to.
        self.residual = self.norm1.normalized_shape[0] == width

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        attended = self.attention(self.norm1(x), mask)
        x = x + attended if self.residual else attended
        return x + self.w2(torch.relu(self.w1(self.norm2(x))))


def positions(frames: int, depth: int) -> torch.Tensor:
    """[frames, depth]: positions 1 … frames, all sines first, then all cosines."""
    half = depth // 2
    inverse = torch.exp(torch.arange(half, dtype=torch.float32) * (-math.log(10000.0) / (half - 1)))
    angles = torch.arange(1, frames + 1, dtype=torch.float32).unsqueeze(1) * inverse.unsqueeze(0)
    return torch.cat([torch.sin(angles), torch.cos(angles)], dim=1)


class SanmEncoder(torch.nn.Module):
    """[B, T, input width] and a [B, T] mask of valid frames into [B, T, width]: the layers
    under `prefix` "encoders0.0", "encoders.{k}" with "after_norm", then any further stack
    named in `extra` (its layers and its closing norm)."""

    def __init__(self, weights: Weights, prefix: str, heads: int, eps: float, extra: List[str]) -> None:
        super().__init__()
        self.input_width = weights.shape(prefix + "encoders0.0.norm1.weight")[0]
        if self.input_width % 2:
            raise UnsupportedModel(f"the encoder takes {self.input_width} values per frame; an even count is needed")
        width = weights.shape(prefix + "after_norm.weight")[0]
        if width % heads:
            raise UnsupportedModel(f"{heads} heads do not divide the encoder width {width}")
        layers = [SanmLayer(weights, prefix + "encoders0.0.", width, heads, eps)]
        layers += [SanmLayer(weights, f"{prefix}encoders.{k}.", width, heads, eps)
                   for k in range(count_layers(weights, prefix + "encoders.{}.norm1.weight"))]
        layers.append(NormLayer(layer_norm(weights, prefix + "after_norm.", eps)))
        for name in extra:
            layers += [SanmLayer(weights, f"{prefix}{name}_encoders.{k}.", width, heads, eps)
                       for k in range(count_layers(weights, prefix + name + "_encoders.{}.norm1.weight"))]
            layers.append(NormLayer(layer_norm(weights, f"{prefix}{name}_norm.", eps)))
        self.layers = torch.nn.ModuleList(layers)
        self.scale = math.sqrt(width)
        self.width = width

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        x = x * self.scale + positions(x.size(1), self.input_width).unsqueeze(0)
        for layer in self.layers:
            x = layer(x, mask)
        return x


class NormLayer(torch.nn.Module):
    """A closing layer norm in the encoder's list of layers."""

    def __init__(self, norm: torch.nn.LayerNorm) -> None:
        super().__init__()
        self.norm = norm

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        return self.norm(x)


def length_mask(lengths: torch.Tensor, frames: int) -> torch.Tensor:
    """[B, frames] of 1.0 where the frame index is below the row's length."""
    return (torch.arange(frames).unsqueeze(0) < lengths.to(torch.int64).reshape(-1, 1)).to(torch.float32)
