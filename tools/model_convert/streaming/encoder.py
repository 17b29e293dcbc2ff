"""The cache-aware FastConformer encoder, one streaming step at a time: causal subsampling,
then conformer layers whose attention sees the cached frames of earlier steps through a
chunked mask and whose convolution continues from the cached frames before the step.

A step takes a chunk's mel frames, preceded by the last mel frames of the stream before it
(the publisher's pre-encode cache, one encoder frame's worth and one more); the first chunk of a stream has none before it and is shorter (one mel
frame plus whole encoder frames, as the publisher's first chunk). The frames the preceding
mel frames yield are dropped, so every step yields the chunk's encoder frames."""
from __future__ import annotations

import math
from typing import List, Tuple

import torch
from torch import Tensor, nn

from model_convert.nemo.fastconformer import fold_batch_norm, load_pointwise, relative_positions
from model_convert.streaming.settings import DROPPED_FRAMES, SUBSAMPLING, EncoderSettings
from model_convert.weights import Weights

LAYER_NORM_EPS = 1e-5


def _causal_pad(x: Tensor) -> Tensor:
    """Two zeros before and one after, on time and frequency: a 3 x 3 stride-2 kernel then
    sees no frame after its own."""
    return nn.functional.pad(x, [2, 1, 2, 1])


class CausalSubsampling(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        c = settings.subsampling_channels
        self.conv0 = nn.Conv2d(1, c, 3, stride=2)
        self.depthwise1 = nn.Conv2d(c, c, 3, stride=2, groups=c)
        self.pointwise1 = nn.Conv2d(c, c, 1)
        self.depthwise2 = nn.Conv2d(c, c, 3, stride=2, groups=c)
        self.pointwise2 = nn.Conv2d(c, c, 1)
        self.out = nn.Linear(c * settings.freq_after_subsampling, settings.d_model)

    def load(self, weights: Weights, prefix: str) -> None:
        # The checkpoint numbers the layers as one sequence, activations included; these keep
        # their biases whatever use_bias says.
        for module, index in ((self.conv0, 0), (self.depthwise1, 2), (self.pointwise1, 3), (self.depthwise2, 5),
                              (self.pointwise2, 6)):
            weights.load_into(module, f"{prefix}conv.{index}.")
        weights.load_into(self.out, prefix + "out.")

    def forward(self, mel: Tensor) -> Tensor:
        """mel [1, T, F] (time first) -> [1, T', d]."""
        x = torch.relu(self.conv0(_causal_pad(mel.unsqueeze(1))))
        x = torch.relu(self.pointwise1(self.depthwise1(_causal_pad(x))))
        x = torch.relu(self.pointwise2(self.depthwise2(_causal_pad(x))))
        b, c, t, f = x.size(0), x.size(1), x.size(2), x.size(3)
        return self.out(x.transpose(1, 2).reshape(b, t, c * f))


class FeedForward(nn.Module):
    def __init__(self, d_model: int, hidden: int, bias: bool) -> None:
        super().__init__()
        self.linear1 = nn.Linear(d_model, hidden, bias=bias)
        self.linear2 = nn.Linear(hidden, d_model, bias=bias)

    def forward(self, x: Tensor) -> Tensor:
        return self.linear2(nn.functional.silu(self.linear1(x)))


class CachedAttention(nn.Module):
    """Relative-position self-attention whose keys and values are the cached frames followed
    by the step's frames; the queries are the step's frames only."""

    def __init__(self, d_model: int, heads: int, bias: bool) -> None:
        super().__init__()
        self.heads = heads
        self.d_k = d_model // heads
        self.linear_q = nn.Linear(d_model, d_model, bias=bias)
        self.linear_k = nn.Linear(d_model, d_model, bias=bias)
        self.linear_v = nn.Linear(d_model, d_model, bias=bias)
        self.linear_out = nn.Linear(d_model, d_model, bias=bias)
        self.linear_pos = nn.Linear(d_model, d_model, bias=False)
        self.pos_bias_u = nn.Parameter(torch.zeros(heads, self.d_k))
        self.pos_bias_v = nn.Parameter(torch.zeros(heads, self.d_k))

    def forward(self, x: Tensor, cache: Tensor, pos_emb: Tensor, blocked: Tensor) -> Tuple[Tensor, Tensor]:
        """x [1, T, d], cache [1, C, d], pos_emb [1, 2(C + T) - 1, d] for relative positions
        C + T - 1 down to -(C + T - 1), blocked [T, C + T] -> [1, T, d] and the next cache."""
        keys = torch.cat([cache, x], dim=1)
        time, total = x.size(1), keys.size(1)
        q = self.linear_q(x).reshape(1, time, self.heads, self.d_k).transpose(1, 2)
        k = self.linear_k(keys).reshape(1, total, self.heads, self.d_k).transpose(1, 2)
        v = self.linear_v(keys).reshape(1, total, self.heads, self.d_k).transpose(1, 2)
        p = self.linear_pos(pos_emb).reshape(1, -1, self.heads, self.d_k).transpose(1, 2)
        ac = torch.matmul(q + self.pos_bias_u.unsqueeze(1), k.transpose(-2, -1))
        bd = torch.matmul(q + self.pos_bias_v.unsqueeze(1), p.transpose(-2, -1))
        # The publisher's relative shift: row i, column j ends up holding the position of query
        # i (the cache's length plus i) relative to key j.
        positions = bd.size(3)
        bd = nn.functional.pad(bd, [1, 0]).reshape(1, self.heads, -1, time)[:, :, 1:]
        bd = bd.reshape(1, self.heads, time, positions)[:, :, :, :total]
        scores = (ac + bd) / math.sqrt(self.d_k)
        # A blocked pair scores -10000 before the softmax and weighs 0 after it, as the publisher masks.
        mask = blocked.unsqueeze(0).unsqueeze(0)
        weights = torch.softmax(scores.masked_fill(mask, -10000.0), dim=-1).masked_fill(mask, 0.0)
        context = torch.matmul(weights, v).transpose(1, 2).reshape(1, time, self.heads * self.d_k)
        return self.linear_out(context), keys[:, total - cache.size(1):]


class CachedConvolution(nn.Module):
    """Pointwise, gated, causal depthwise over the cached frames and the step's, normalised,
    pointwise. A batch norm is folded into the depthwise convolution."""

    def __init__(self, d_model: int, kernel: int, bias: bool, layer_norm: bool) -> None:
        super().__init__()
        self.pointwise_conv1 = nn.Linear(d_model, 2 * d_model, bias=bias)
        self.depthwise_conv = nn.Conv1d(d_model, d_model, kernel, groups=d_model, bias=bias or not layer_norm)
        self.norm = nn.LayerNorm(d_model, eps=LAYER_NORM_EPS) if layer_norm else nn.Identity()
        self.pointwise_conv2 = nn.Linear(d_model, d_model, bias=bias)

    def load(self, weights: Weights, prefix: str, bias: bool, layer_norm: bool) -> None:
        d, kernel = self.depthwise_conv.out_channels, self.depthwise_conv.kernel_size[0]
        norm = prefix + "batch_norm."
        with torch.no_grad():
            load_pointwise(weights, prefix, self.pointwise_conv1, self.pointwise_conv2, bias)
            depthwise = weights.get(prefix + "depthwise_conv.weight", [d, 1, kernel])
            offset = weights.get(prefix + "depthwise_conv.bias", [d]) if bias else torch.zeros(d)
            if layer_norm:
                self.depthwise_conv.weight.copy_(depthwise)
                if bias:
                    self.depthwise_conv.bias.copy_(offset)
                weights.load_into(self.norm, norm)
            else:
                folded = fold_batch_norm(weights, norm, depthwise, offset)
                self.depthwise_conv.weight.copy_(folded[0])
                self.depthwise_conv.bias.copy_(folded[1])

    def forward(self, x: Tensor, cache: Tensor) -> Tuple[Tensor, Tensor]:
        """x [1, T, d], cache [1, d, K - 1] -> [1, T, d] and the next cache."""
        gated = nn.functional.glu(self.pointwise_conv1(x), dim=-1).transpose(1, 2)
        extended = torch.cat([cache, gated], dim=2)
        y = self.depthwise_conv(extended)
        y = self.norm(y.transpose(1, 2))
        y = self.pointwise_conv2(nn.functional.silu(y))
        return y, extended[:, :, extended.size(2) - cache.size(2):]


class StreamingConformerLayer(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        d, bias = settings.d_model, settings.use_bias
        self.norm_feed_forward1 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward1 = FeedForward(d, settings.ff_hidden, bias)
        self.norm_self_att = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.self_attn = CachedAttention(d, settings.heads, bias)
        self.norm_conv = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.conv = CachedConvolution(d, settings.conv_kernel, bias, settings.conv_layer_norm)
        self.norm_feed_forward2 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward2 = FeedForward(d, settings.ff_hidden, bias)
        self.norm_out = nn.LayerNorm(d, eps=LAYER_NORM_EPS)

    def load(self, weights: Weights, prefix: str, settings: EncoderSettings) -> None:
        for name, module in self.named_children():
            if isinstance(module, CachedConvolution):
                module.load(weights, prefix + name + ".", settings.use_bias, settings.conv_layer_norm)
            else:
                weights.load_into(module, prefix + name + ".")

    def forward(self, x: Tensor, pos_emb: Tensor, blocked: Tensor, channel: Tensor,
                time_cache: Tensor) -> Tuple[Tensor, Tensor, Tensor]:
        x = x + 0.5 * self.feed_forward1(self.norm_feed_forward1(x))
        attended, channel = self.self_attn(self.norm_self_att(x), channel, pos_emb, blocked)
        x = x + attended
        convolved, time_cache = self.conv(self.norm_conv(x), time_cache)
        x = x + convolved
        x = x + 0.5 * self.feed_forward2(self.norm_feed_forward2(x))
        return self.norm_out(x), channel, time_cache


class CacheAwareEncoder(nn.Module):
    """The encoder for chunks of any length whose attention was trained with a look-ahead of
    `lookahead` frames: a frame sees the frames of its own attention chunk
    (lookahead + 1 frames, counted from the start of the cache) and of the left chunks the
    cache covers. A chunk of several attention chunks computes what as many steps of one
    attention chunk each would."""

    def __init__(self, settings: EncoderSettings, lookahead: int) -> None:
        super().__init__()
        self.pre_encode = CausalSubsampling(settings)
        self.layers = nn.ModuleList([StreamingConformerLayer(settings) for _ in range(settings.layers)])
        self.d_model = settings.d_model
        self.xscale = math.sqrt(settings.d_model) if settings.xscaling else 1.0
        self.left = settings.left_context
        self.attention_chunk = lookahead + 1
        self.left_chunks = settings.left_context // (lookahead + 1)
        self.dropped = DROPPED_FRAMES

    def blocked(self, time: int, cache_len: Tensor) -> Tensor:
        """[time, left + time]: True where the step's frame i may not see position j of the
        cache followed by the step (the publisher's chunked-limited mask; unfilled cache rows,
        those before left - cache_len, are blocked too)."""
        total = self.left + time
        position = torch.arange(total)
        chunk = torch.div(position, self.attention_chunk, rounding_mode="floor")
        behind = chunk[self.left:].unsqueeze(1) - chunk.unsqueeze(0)
        filled = position.unsqueeze(0) >= self.left - cache_len.long().reshape(1, 1)
        return ~((behind >= 0) & (behind <= self.left_chunks) & filled)

    def step(self, mel: Tensor, channel: Tensor, time_cache: Tensor, cache_len: Tensor,
             preceded: bool) -> Tuple[Tensor, Tensor, Tensor, Tensor]:
        """mel [1, F, T] (a chunk of any length, its pre-encode frames first when `preceded`:
        any chunk but a stream's first), caches [L, 1, C, d] and [L, 1, d, K - 1], cache_len
        [1] -> encoded [1, d, T'], the next caches and their filled length (int32)."""
        x = self.pre_encode(mel.float().transpose(1, 2))
        if preceded:
            x = x[:, self.dropped:]
        x = x * self.xscale
        time = x.size(1)
        pos_emb = relative_positions(self.left + time, self.d_model)
        blocked = self.blocked(time, cache_len)
        channels: List[Tensor] = []
        times: List[Tensor] = []
        for index, layer in enumerate(self.layers):
            x, next_channel, next_time = layer(x, pos_emb, blocked, channel[index], time_cache[index])
            channels.append(next_channel)
            times.append(next_time)
        filled = torch.clamp(cache_len.long() + time, max=self.left).int()
        return x.transpose(1, 2).contiguous(), torch.stack(channels, 0), torch.stack(times, 0), filled


def build_encoder(settings: EncoderSettings, weights: Weights, lookahead: int) -> CacheAwareEncoder:
    encoder = CacheAwareEncoder(settings, lookahead).eval()
    encoder.pre_encode.load(weights, "encoder.pre_encode.")
    for index, layer in enumerate(encoder.layers):
        layer.load(weights, f"encoder.layers.{index}.", settings)
    return encoder
