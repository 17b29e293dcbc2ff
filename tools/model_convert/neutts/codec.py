"""The NeuCodec decoder: codes in, 24 kHz audio out, 480 samples a code. A code is read as
eight base-4 digits (first level least significant), each mapped to (digit - 2) / 2, and
projected to the decoder's input; a convolution, residual blocks and transformer blocks make
per-code spectra that an inverse short-time transform with a hop of 480 turns into samples.

The publisher's attention blocks rotate queries and keys with an angle that depends on the
head, the same for every time step; that leaves every score as it is. The rotation is kept
here behind a switch so that the converter can show, on the checkpoint's own weights, that
leaving it out changes nothing before it does."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Dict

import torch
from torch import Tensor, nn
from torch.nn import functional

from model_convert.attributes import bind_attributes
from model_convert.contract import NEUTTS

F = NEUTTS.features
HOP = 480
N_FFT = 4 * HOP
HEAD_DIM = 64
LEVELS = 8
BASE = 4
GROUPS = 32
EPS = 1e-6


@dataclass(frozen=True)
class CodecGeometry:
    hidden: int
    blocks: int
    fsq_dim: int
    resnet_blocks: int = 2

    @property
    def heads(self) -> int:
        return self.hidden // HEAD_DIM


class ResnetBlock(nn.Module):
    def __init__(self, channels: int) -> None:
        super().__init__()
        self.norm1 = nn.GroupNorm(GROUPS, channels, eps=EPS)
        self.conv1 = nn.Conv1d(channels, channels, 3, padding=1)
        self.norm2 = nn.GroupNorm(GROUPS, channels, eps=EPS)
        self.conv2 = nn.Conv1d(channels, channels, 3, padding=1)

    def forward(self, x: Tensor) -> Tensor:
        h = self.conv1(functional.silu(self.norm1(x)))
        return x + self.conv2(functional.silu(self.norm2(h)))


class Block(nn.Module):
    """Attention over every code (no mask), then a SiLU feed-forward; both after RMS norms."""

    def __init__(self, hidden: int, rotary: bool) -> None:
        super().__init__()
        self.att_norm = nn.Parameter(torch.ones(hidden))
        self.c_attn = nn.Linear(hidden, 3 * hidden, bias=False)
        self.c_proj = nn.Linear(hidden, hidden, bias=False)
        self.ffn_norm = nn.Parameter(torch.ones(hidden))
        self.fc1 = nn.Linear(hidden, 4 * hidden, bias=False)
        self.fc2 = nn.Linear(4 * hidden, hidden, bias=False)
        self.heads = hidden // HEAD_DIM
        self.head_dim = HEAD_DIM
        self.eps = EPS
        self.rotary = rotary
        pairs = torch.arange(HEAD_DIM // 2, dtype=torch.float64)
        angles = torch.arange(self.heads, dtype=torch.float64)[:, None] * 10000.0 ** (-2.0 * pairs / HEAD_DIM)
        self.register_buffer("rotary_cos", torch.cos(angles).to(torch.float32))
        self.register_buffer("rotary_sin", torch.sin(angles).to(torch.float32))

    def rms(self, x: Tensor, weight: Tensor) -> Tensor:
        return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + self.eps) * weight

    def rotate(self, x: Tensor) -> Tensor:
        """x [heads, T, 64]: pairs (2i, 2i+1) of head h turned by h x theta_i."""
        pairs = x.reshape(x.shape[0], x.shape[1], self.head_dim // 2, 2)
        cos = self.rotary_cos[:, None, :]
        sin = self.rotary_sin[:, None, :]
        first = pairs[..., 0] * cos - pairs[..., 1] * sin
        second = pairs[..., 1] * cos + pairs[..., 0] * sin
        return torch.stack([first, second], dim=-1).reshape(x.shape)

    def forward(self, x: Tensor) -> Tensor:
        steps = x.shape[0]
        q, k, v = self.c_attn(self.rms(x, self.att_norm)).chunk(3, dim=-1)
        q = q.reshape(steps, self.heads, self.head_dim).transpose(0, 1)
        k = k.reshape(steps, self.heads, self.head_dim).transpose(0, 1)
        v = v.reshape(steps, self.heads, self.head_dim).transpose(0, 1)
        if self.rotary:
            q = self.rotate(q)
            k = self.rotate(k)
        scores = torch.matmul(q, k.transpose(1, 2)) / math.sqrt(self.head_dim)
        attended = torch.matmul(torch.softmax(scores, dim=-1), v).transpose(0, 1).reshape(steps, -1)
        x = x + self.c_proj(attended)
        return x + self.fc2(functional.silu(self.fc1(self.rms(x, self.ffn_norm))))


BLOCK_RENAMES = {"c_attn.weight": "att.c_attn.weight", "c_proj.weight": "att.c_proj.weight",
                 "fc1.weight": "mlp.fc1.weight", "fc2.weight": "mlp.fc2.weight"}


class CodecDecoder(nn.Module):
    def __init__(self, g: CodecGeometry, rotary: bool = True) -> None:
        super().__init__()
        self.project_out = nn.Linear(LEVELS, g.fsq_dim)
        self.fc_post_a = nn.Linear(g.fsq_dim, g.hidden)
        self.embed = nn.Conv1d(g.hidden, g.hidden, 7, padding=3)
        self.prior_net = nn.ModuleList([ResnetBlock(g.hidden) for _ in range(g.resnet_blocks)])
        self.blocks = nn.ModuleList([Block(g.hidden, rotary) for _ in range(g.blocks)])
        self.post_net = nn.ModuleList([ResnetBlock(g.hidden) for _ in range(g.resnet_blocks)])
        self.final_norm = nn.LayerNorm(g.hidden, eps=EPS)
        self.head = nn.Linear(g.hidden, N_FFT + 2)
        self.register_buffer("window", torch.hann_window(N_FFT, periodic=True))
        self.register_buffer("powers", BASE ** torch.arange(LEVELS))
        bind_attributes(self, F, codes_name="codes", audio_name="audio")
        self.hop = HOP
        self.n_fft = N_FFT
        self.bins = N_FFT // 2 + 1

    def istft(self, spectra: Tensor) -> Tensor:
        """spectra [T, n_fft + 2]: log magnitudes, then phases. Overlap-added with the window,
        divided by the window's overlapped square, the half-window padding cut off."""
        steps = spectra.shape[0]
        magnitude = torch.exp(spectra[:, :self.bins]).clamp(max=100.0)
        phase = spectra[:, self.bins:]
        frames = torch.fft.irfft(torch.complex(magnitude * torch.cos(phase), magnitude * torch.sin(phase)),
                                 n=self.n_fft, dim=1) * self.window[None, :]
        length = (steps - 1) * self.hop + self.n_fft
        audio = functional.fold(frames.t()[None], output_size=[1, length], kernel_size=[1, self.n_fft],
                                stride=[1, self.hop]).reshape(-1)
        squares = (self.window * self.window)[None, :, None].expand(1, self.n_fft, steps)
        envelope = functional.fold(squares, output_size=[1, length], kernel_size=[1, self.n_fft],
                                   stride=[1, self.hop]).reshape(-1)
        cut = (self.n_fft - self.hop) // 2
        return audio[cut:length - cut] / envelope[cut:length - cut]

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        codes = inputs[self.codes_name].to(torch.int64).reshape(-1)
        digits = torch.div(codes[:, None], self.powers[None, :], rounding_mode="floor") % 4
        x = self.fc_post_a(self.project_out((digits.to(torch.float32) - 2.0) / 2.0))
        x = self.embed(x.t()[None])
        for block in self.prior_net:
            x = block(x)
        x = x[0].t()
        for block in self.blocks:
            x = block(x)
        x = x.t()[None]
        for block in self.post_net:
            x = block(x)
        x = self.final_norm(x[0].t())
        return {self.audio_name: self.istft(self.head(x))[None]}


def build(g: CodecGeometry, weights, rotary: bool) -> CodecDecoder:
    model = CodecDecoder(g, rotary).eval()
    prefix = "generator.backbone."
    with torch.no_grad():
        weights.load_into(model.project_out, "generator.quantizer.project_out.")
        weights.load_into(model.fc_post_a, "fc_post_a.")
        weights.load_into(model.embed, prefix + "embed.")
        for name in ("prior_net", "post_net"):
            for index, block in enumerate(getattr(model, name)):
                weights.load_into(block, f"{prefix}{name}.{index}.")
        for index, block in enumerate(model.blocks):
            weights.load_into(block, f"{prefix}transformers.{index}.",
                              {**BLOCK_RENAMES, "att_norm": "att_norm.weight", "ffn_norm": "ffn_norm.weight"},
                              optional=("rotary_cos", "rotary_sin"))
        weights.load_into(model.final_norm, prefix + "final_layer_norm.")
        weights.load_into(model.head, "generator.head.out.")
    return model
