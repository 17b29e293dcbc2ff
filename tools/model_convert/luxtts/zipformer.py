"""The publisher's Zipformer stacks at inference, as both LuxTTS networks use them: the text
encoder (one stack, no time embedding) and the flow-matching decoder (stacks at several frame
rates, each told the flow time and guidance scale). Balancers, whitening, dropout and skipped
layers do nothing at inference and are left out. Shapes are batch-first [B, T, C]; a padding
mask is True at the frames that are padding."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import List, Optional

import torch
from torch import Tensor, nn
from torch.nn import functional


def swoosh_r(x: Tensor) -> Tensor:
    return functional.softplus(x - 1.0) - 0.08 * x - 0.313261687


def swoosh_l(x: Tensor) -> Tensor:
    return functional.softplus(x - 4.0) - 0.08 * x - 0.035


@dataclass(frozen=True)
class StackShape:
    dim: int
    layers: int
    heads: int
    feedforward: int
    kernel: int
    downsample: int = 1


@dataclass(frozen=True)
class HeadShape:
    query: int = 32
    value: int = 12
    pos_head: int = 4
    pos_dim: int = 48


class RelativePositions(nn.Module):
    """The compact relative position table for relative positions -(T-1) ... T-1, ascending."""

    def __init__(self, dim: int) -> None:
        super().__init__()
        self.dim = dim

    def forward(self, steps: int) -> Tensor:
        x = torch.arange(-(steps - 1), steps, dtype=torch.float64)[:, None]
        c = math.sqrt(float(self.dim))
        compressed = c * torch.sign(x) * (torch.log(torch.abs(x) + c) - math.log(c))
        angle = torch.atan(compressed / (self.dim / (2 * math.pi)))
        frequencies = torch.arange(1, self.dim // 2 + 1, dtype=torch.float64)[None, :]
        table = torch.zeros(2 * steps - 1, self.dim, dtype=torch.float64)
        table[:, 0::2] = torch.cos(angle * frequencies)
        table[:, 1::2] = torch.sin(angle * frequencies)
        table[:, self.dim - 1] = 1.0
        return table.to(torch.float32)


class AttentionWeights(nn.Module):
    def __init__(self, dim: int, heads: int, h: HeadShape) -> None:
        super().__init__()
        self.in_proj = nn.Linear(dim, (2 * h.query + h.pos_head) * heads)
        self.linear_pos = nn.Linear(h.pos_dim, h.pos_head * heads, bias=False)
        self.heads = heads
        self.query = h.query
        self.pos_head = h.pos_head

    def forward(self, x: Tensor, positions: Tensor, mask: Tensor) -> Tensor:
        """Weights [heads, B, T, T] of x [B, T, C]; padded keys get -1000 before the softmax."""
        batch, steps = x.shape[0], x.shape[1]
        projected = self.in_proj(x)
        width = self.query * self.heads
        q = projected[..., :width].reshape(batch, steps, self.heads, self.query)
        k = projected[..., width:2 * width].reshape(batch, steps, self.heads, self.query)
        p = projected[..., 2 * width:].reshape(batch, steps, self.heads, self.pos_head)
        scores = torch.einsum("bihd,bjhd->hbij", q, k)
        table = self.linear_pos(positions).reshape(2 * steps - 1, self.heads, self.pos_head)
        by_offset = torch.einsum("bihd,rhd->hbir", p, table)
        offsets = torch.arange(steps)[None, :] - torch.arange(steps)[:, None] + steps - 1
        scores = scores + torch.gather(by_offset, 3, offsets[None, None].expand(self.heads, batch, steps, steps))
        scores = scores.masked_fill(mask[None, :, None, :], -1000.0)
        return torch.softmax(scores, dim=-1)


class SelfAttention(nn.Module):
    def __init__(self, dim: int, heads: int, value: int) -> None:
        super().__init__()
        self.in_proj = nn.Linear(dim, value * heads)
        self.out_proj = nn.Linear(value * heads, dim)
        self.heads = heads
        self.value = value

    def forward(self, x: Tensor, weights: Tensor) -> Tensor:
        batch, steps = x.shape[0], x.shape[1]
        v = self.in_proj(x).reshape(batch, steps, self.heads, self.value)
        return self.out_proj(torch.einsum("hbij,bjhd->bihd", weights, v).reshape(batch, steps, -1))


class NonlinAttention(nn.Module):
    def __init__(self, dim: int) -> None:
        super().__init__()
        hidden = 3 * dim // 4
        self.in_proj = nn.Linear(dim, 3 * hidden)
        self.out_proj = nn.Linear(hidden, dim)

    def forward(self, x: Tensor, weights: Tensor) -> Tensor:
        """weights: the first head's [B, T, T], used for every channel."""
        s, v, y = self.in_proj(x).chunk(3, dim=-1)
        v = torch.matmul(weights, v * torch.tanh(s))
        return self.out_proj(v * y)


class FeedForward(nn.Module):
    def __init__(self, dim: int, hidden: int) -> None:
        super().__init__()
        self.in_proj = nn.Linear(dim, hidden)
        self.out_proj = nn.Linear(hidden, dim)

    def forward(self, x: Tensor) -> Tensor:
        return self.out_proj(swoosh_l(self.in_proj(x)))


class ConvolutionModule(nn.Module):
    def __init__(self, dim: int, kernel: int) -> None:
        super().__init__()
        self.in_proj = nn.Linear(dim, 2 * dim)
        self.depthwise_conv = nn.Conv1d(dim, dim, kernel, padding=kernel // 2, groups=dim)
        self.out_proj = nn.Linear(dim, dim)

    def forward(self, x: Tensor, mask: Tensor) -> Tensor:
        a, s = self.in_proj(x).chunk(2, dim=-1)
        x = (a * torch.sigmoid(s)).masked_fill(mask[:, :, None], 0.0)
        x = self.depthwise_conv(x.transpose(1, 2)).transpose(1, 2)
        return self.out_proj(swoosh_r(x))


class BiasNorm(nn.Module):
    def __init__(self, dim: int) -> None:
        super().__init__()
        self.log_scale = nn.Parameter(torch.zeros(()))
        self.bias = nn.Parameter(torch.zeros(dim))

    def forward(self, x: Tensor) -> Tensor:
        return x * torch.exp(self.log_scale) * torch.rsqrt(((x - self.bias) ** 2).mean(-1, keepdim=True))


class Bypass(nn.Module):
    def __init__(self, dim: int) -> None:
        super().__init__()
        self.bypass_scale = nn.Parameter(torch.ones(dim))

    def forward(self, original: Tensor, changed: Tensor) -> Tensor:
        return original + (changed - original) * self.bypass_scale


class Layer(nn.Module):
    def __init__(self, s: StackShape, h: HeadShape) -> None:
        super().__init__()
        self.self_attn_weights = AttentionWeights(s.dim, s.heads, h)
        self.self_attn1 = SelfAttention(s.dim, s.heads, h.value)
        self.self_attn2 = SelfAttention(s.dim, s.heads, h.value)
        self.feed_forward1 = FeedForward(s.dim, s.feedforward * 3 // 4)
        self.feed_forward2 = FeedForward(s.dim, s.feedforward)
        self.feed_forward3 = FeedForward(s.dim, s.feedforward * 5 // 4)
        self.nonlin_attention = NonlinAttention(s.dim)
        self.conv_module1 = ConvolutionModule(s.dim, s.kernel)
        self.conv_module2 = ConvolutionModule(s.dim, s.kernel)
        self.norm = BiasNorm(s.dim)
        self.bypass = Bypass(s.dim)
        self.bypass_mid = Bypass(s.dim)

    def forward(self, src: Tensor, positions: Tensor, mask: Tensor, time: Optional[Tensor]) -> Tensor:
        original = src
        weights = self.self_attn_weights(src, positions, mask)
        if time is not None:
            src = src + time
        src = src + self.feed_forward1(src)
        src = src + self.nonlin_attention(src, weights[0])
        src = src + self.self_attn1(src, weights)
        if time is not None:
            src = src + time
        src = src + self.conv_module1(src, mask)
        src = src + self.feed_forward2(src)
        src = self.bypass_mid(original, src)
        src = src + self.self_attn2(src, weights)
        if time is not None:
            src = src + time
        src = src + self.conv_module2(src, mask)
        src = src + self.feed_forward3(src)
        return self.bypass(original, self.norm(src))


class Stack(nn.Module):
    """Layers at one frame rate; with a time embedding, each adds Linear(SwooshR(t)) to its input."""

    def __init__(self, s: StackShape, h: HeadShape, time_dim: int) -> None:
        super().__init__()
        self.layers = nn.ModuleList([Layer(s, h) for _ in range(s.layers)])
        self.positions = RelativePositions(h.pos_dim)
        self.timed = time_dim > 0
        self.time_emb = nn.Linear(max(time_dim, 1), s.dim)  # "time_emb.1"; unused without a time

    def forward(self, x: Tensor, time: Optional[Tensor], mask: Tensor) -> Tensor:
        positions = self.positions(x.shape[1])
        per_frame: Optional[Tensor] = None
        if self.timed and time is not None:
            per_frame = self.time_emb(swoosh_r(time))[:, None, :]
        for layer in self.layers:
            x = layer(x, positions, mask, per_frame)
        return x


class DownsampledStack(nn.Module):
    """A stack at 1/ds of the frame rate: each group of ds frames (the last repeated to fill the
    last group) weighted by softmax(bias), the stack, each frame repeated ds times, and the
    result mixed with the input by a per-channel scale."""

    def __init__(self, s: StackShape, h: HeadShape, time_dim: int) -> None:
        super().__init__()
        self.factor = s.downsample
        self.downsample_bias = nn.Parameter(torch.zeros(s.downsample))  # "downsample.bias"
        self.encoder = Stack(s, h, time_dim)
        self.out_combiner = Bypass(s.dim)

    def forward(self, x: Tensor, time: Optional[Tensor], mask: Tensor) -> Tensor:
        steps = x.shape[1]
        groups = (steps + self.factor - 1) // self.factor
        # Padding frames read as the last real frame, as the publisher pads a group that runs
        # past the end: the group holding the last real frames then sums what it sums there.
        last = ((~mask).sum(1) - 1).clamp(min=0)
        last_frame = x[torch.arange(x.shape[0]), last]
        x_grouped = torch.where(mask[:, :, None], last_frame[:, None, :], x)
        padded = torch.cat([x_grouped, x_grouped[:, -1:].expand(-1, groups * self.factor - steps, -1)], dim=1)
        weights = torch.softmax(self.downsample_bias, dim=0)
        reduced = (padded.reshape(x.shape[0], groups, self.factor, -1) * weights[None, None, :, None]).sum(2)
        y = self.encoder(reduced, time, mask[:, ::self.factor])
        y = y.repeat_interleave(self.factor, dim=1)[:, :steps]
        return self.out_combiner(x, y)


def sinusoid(value: Tensor, dim: int) -> Tensor:
    """[B] into [B, dim]: cosines, then sines, of value x exp(-ln(10000) i / (dim / 2))."""
    half = dim // 2
    frequencies = torch.exp(-math.log(10000.0) * torch.arange(half, dtype=torch.float32) / half)
    angles = value.to(torch.float32)[:, None] * frequencies[None, :]
    return torch.cat([torch.cos(angles), torch.sin(angles)], dim=-1)


class Zipformer(nn.Module):
    """in_proj, the stacks in order, out_proj. With time_dim > 0 the flow time and guidance
    scale are embedded and handed to every stack."""

    def __init__(self, in_dim: int, out_dim: int, stacks: List[StackShape], h: HeadShape, time_dim: int) -> None:
        super().__init__()
        dim = stacks[0].dim
        self.in_proj = nn.Linear(in_dim, dim)
        self.out_proj = nn.Linear(dim, out_dim)
        self.encoders = nn.ModuleList([Stack(s, h, time_dim) if s.downsample == 1 else DownsampledStack(s, h, time_dim)
                                       for s in stacks])
        self.time_dim = time_dim
        width = max(time_dim, 1)
        # "time_embed.0", "time_embed.2" and "guidance_scale_embed"; unused without a time.
        self.time_embed_in = nn.Linear(width, 2 * width)
        self.time_embed_out = nn.Linear(2 * width, width)
        self.guidance_scale_embed = nn.Linear(width, width, bias=False)

    def embed_time(self, t: Tensor, guidance: Tensor) -> Tensor:
        te = sinusoid(t, self.time_dim) + self.guidance_scale_embed(sinusoid(guidance, self.time_dim))
        return self.time_embed_out(swoosh_r(self.time_embed_in(te)))

    def forward(self, x: Tensor, mask: Tensor, time: Optional[Tensor]) -> Tensor:
        x = self.in_proj(x)
        for stack in self.encoders:
            x = stack(x, time, mask)
        return self.out_proj(x)
