"""The FastConformer encoder: striding subsampling, then conformer layers with relative-position
self-attention. Built from nn.Linear layers so that dynamic quantization reaches them."""
from __future__ import annotations

import copy
import math
from typing import Dict, List

import torch
from torch import Tensor, nn

from model_convert.parakeet.config import EncoderSettings
from model_convert.weights import Weights

LAYER_NORM_EPS = 1e-5
BATCH_NORM_EPS = 1e-5


class FeedForward(nn.Module):
    def __init__(self, d_model: int, hidden: int) -> None:
        super().__init__()
        self.linear1 = nn.Linear(d_model, hidden)
        self.linear2 = nn.Linear(hidden, d_model)

    def forward(self, x: Tensor) -> Tensor:
        return self.linear2(nn.functional.silu(self.linear1(x)))


class RelPositionAttention(nn.Module):
    def __init__(self, d_model: int, heads: int) -> None:
        super().__init__()
        self.heads = heads
        self.d_k = d_model // heads
        self.linear_q = nn.Linear(d_model, d_model)
        self.linear_k = nn.Linear(d_model, d_model)
        self.linear_v = nn.Linear(d_model, d_model)
        self.linear_out = nn.Linear(d_model, d_model)
        self.linear_pos = nn.Linear(d_model, d_model, bias=False)
        self.pos_bias_u = nn.Parameter(torch.zeros(heads, self.d_k))
        self.pos_bias_v = nn.Parameter(torch.zeros(heads, self.d_k))

    def _split(self, x: Tensor) -> Tensor:
        return x.reshape(x.size(0), x.size(1), self.heads, self.d_k)

    def forward(self, x: Tensor, pos_emb: Tensor, blocked: Tensor) -> Tensor:
        batch, time = x.size(0), x.size(1)
        q = self._split(self.linear_q(x))
        k = self._split(self.linear_k(x)).transpose(1, 2)
        v = self._split(self.linear_v(x)).transpose(1, 2)
        p = self._split(self.linear_pos(pos_emb)).transpose(1, 2)
        ac = torch.matmul((q + self.pos_bias_u).transpose(1, 2), k.transpose(-2, -1))
        bd = torch.matmul((q + self.pos_bias_v).transpose(1, 2), p.transpose(-2, -1))
        # Relative shift: row i, column j ends up holding relative position i - j.
        bd = nn.functional.pad(bd, [1, 0])
        bd = bd.reshape(batch, self.heads, -1, time)[:, :, 1:].reshape(batch, self.heads, time, 2 * time - 1)
        scores = (ac + bd[:, :, :, :time]) / math.sqrt(self.d_k)
        mask = blocked.unsqueeze(1)
        weights = torch.softmax(scores.masked_fill(mask, -10000.0), dim=-1).masked_fill(mask, 0.0)
        context = torch.matmul(weights, v).transpose(1, 2).reshape(batch, time, self.heads * self.d_k)
        return self.linear_out(context)


class ConvModule(nn.Module):
    def __init__(self, d_model: int, kernel: int) -> None:
        super().__init__()
        self.pointwise_conv1 = nn.Conv1d(d_model, 2 * d_model, 1)
        self.depthwise_conv = nn.Conv1d(d_model, d_model, kernel, padding=(kernel - 1) // 2, groups=d_model)
        self.batch_norm = nn.BatchNorm1d(d_model, eps=BATCH_NORM_EPS)
        self.pointwise_conv2 = nn.Conv1d(d_model, d_model, 1)

    def forward(self, x: Tensor, padding: Tensor) -> Tensor:
        x = nn.functional.glu(self.pointwise_conv1(x.transpose(1, 2)), dim=1)
        x = x.masked_fill(padding.unsqueeze(1), 0.0)
        x = nn.functional.silu(self.batch_norm(self.depthwise_conv(x)))
        return self.pointwise_conv2(x).transpose(1, 2)


class ConformerLayer(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        d = settings.d_model
        self.norm_feed_forward1 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward1 = FeedForward(d, settings.ff_hidden)
        self.norm_self_att = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.self_attn = RelPositionAttention(d, settings.heads)
        self.norm_conv = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.conv = ConvModule(d, settings.conv_kernel)
        self.norm_feed_forward2 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward2 = FeedForward(d, settings.ff_hidden)
        self.norm_out = nn.LayerNorm(d, eps=LAYER_NORM_EPS)

    def forward(self, x: Tensor, pos_emb: Tensor, blocked: Tensor, padding: Tensor) -> Tensor:
        x = x + 0.5 * self.feed_forward1(self.norm_feed_forward1(x))
        x = x + self.self_attn(self.norm_self_att(x), pos_emb, blocked)
        x = x + self.conv(self.norm_conv(x), padding)
        x = x + 0.5 * self.feed_forward2(self.norm_feed_forward2(x))
        return self.norm_out(x)


class Subsampling(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        c = settings.subsampling_channels
        layers: List[nn.Module] = [nn.Conv2d(1, c, 3, stride=2, padding=1), nn.ReLU()]
        for _ in range(settings.subsampling_steps - 1):
            layers += [nn.Conv2d(c, c, 3, stride=2, padding=1, groups=c), nn.Conv2d(c, c, 1), nn.ReLU()]
        self.conv = nn.Sequential(*layers)
        self.out = nn.Linear(c * settings.freq_after_subsampling, settings.d_model)
        self.steps = settings.subsampling_steps

    def forward(self, features: Tensor, length: Tensor):
        x = self.conv(features.transpose(1, 2).unsqueeze(1))
        b, c, t, f = x.size(0), x.size(1), x.size(2), x.size(3)
        x = self.out(x.transpose(1, 2).reshape(b, t, c * f))
        lengths = length.float()
        for _ in range(self.steps):
            lengths = torch.floor((lengths - 1.0) / 2.0 + 1.0)
        return x, lengths.long()


def relative_positions(time: int, d_model: int) -> Tensor:
    positions = torch.arange(time - 1, -time, -1, dtype=torch.float32).unsqueeze(1)
    rates = torch.exp(torch.arange(0, d_model, 2, dtype=torch.float32) * -(math.log(10000.0) / d_model))
    angles = positions * rates
    return torch.stack([torch.sin(angles), torch.cos(angles)], dim=2).reshape(1, 2 * time - 1, d_model)


class Encoder(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        self.pre_encode = Subsampling(settings)
        self.layers = nn.ModuleList([ConformerLayer(settings) for _ in range(settings.layers)])
        self.d_model = settings.d_model
        self.xscale = math.sqrt(settings.d_model) if settings.xscaling else 1.0

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        x, length = self.pre_encode(inputs["mel"].float(), inputs["mel_length"].long().reshape(-1))
        x = x * self.xscale
        time = x.size(1)
        pos_emb = relative_positions(time, self.d_model)
        valid = torch.arange(time).unsqueeze(0) < length.unsqueeze(1)
        blocked = ~(valid.unsqueeze(2) & valid.unsqueeze(1))
        padding = ~valid
        for layer in self.layers:
            x = layer(x, pos_emb, blocked, padding)
        return {"encoder": x.transpose(1, 2).contiguous(), "encoder_length": length.int()}


def build_encoder(settings: EncoderSettings, weights: Weights) -> Encoder:
    encoder = Encoder(settings).eval()
    weights.load_into(encoder.pre_encode, "encoder.pre_encode.")
    for index, layer in enumerate(encoder.layers):
        weights.load_into(layer, f"encoder.layers.{index}.")
    return encoder


def quantize_encoder(encoder: Encoder) -> nn.Module:
    """int8 weights for every linear layer, activations quantized on the fly."""
    return torch.quantization.quantize_dynamic(copy.deepcopy(encoder), {nn.Linear}, dtype=torch.qint8)
