"""The publisher's cache-aware streaming, recomputed plainly from the raw state dict as the data
sheet describes it and independently of the converter's modules: the front end over the whole
signal, the causal subsampling, one streaming step of the encoder with its caches and its
chunked mask (explicit relative positions, the mask built pair by pair from its rule), the
publisher's chunking of a stream (a first chunk of 1 + 8r mel frames, then chunks of 8(r + 1)
frames after 9 cached ones, of which the first 2 encoder frames are dropped) and a greedy
transducer decode."""
from __future__ import annotations

import functools
import math
from dataclasses import dataclass
from typing import Dict, List, Optional, Tuple

import numpy as np
import torch
import torch.nn.functional as F

from reference import framed_power

Tensors = Dict[str, torch.Tensor]

HOP = 160
N_FFT = 512
PRE_ENCODE = 9
DROPPED = 2


def front_end(samples: np.ndarray, window: np.ndarray, fb: np.ndarray) -> np.ndarray:
    """Log-mel features [bands, 1 + N // 160] of the whole signal, without normalisation:
    pre-emphasis, a centred transform with zeros around the signal, power, filterbank,
    ln(x + 2^-24); frames from N // 160 on are set to 0 as the publisher masks them."""
    x = samples.astype(np.float64)
    y = x.copy()
    y[1:] = x[1:] - 0.97 * x[:-1]
    padded = np.concatenate([np.zeros(N_FFT // 2), y, np.zeros(N_FFT // 2)])
    frames = 1 + len(x) // HOP
    full_window = np.zeros(N_FFT)
    offset = (N_FFT - len(window)) // 2
    full_window[offset:offset + len(window)] = window
    power = framed_power(padded, full_window, frames, HOP)
    mel = np.log(fb.astype(np.float64) @ power + 2.0 ** -24)
    mel[:, len(x) // HOP:] = 0.0
    return mel


def _linear(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.linear(x, w[prefix + ".weight"], w.get(prefix + ".bias"))


def _layer_norm(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.layer_norm(x, x.shape[-1:], w[prefix + ".weight"], w[prefix + ".bias"], 1e-5)


def causal_subsampling(w: Tensors, mel: torch.Tensor) -> torch.Tensor:
    """mel [F, T] -> [T', d]: three stride-2 3 x 3 convolutions, each with 2 zeros before and 1
    after on both axes, the second and third depthwise and followed by a pointwise one."""
    x = mel.t().reshape(1, 1, mel.shape[1], mel.shape[0])
    p = "encoder.pre_encode.conv."
    x = F.relu(F.conv2d(F.pad(x, (2, 1, 2, 1)), w[p + "0.weight"], w[p + "0.bias"], stride=2))
    for depthwise, pointwise in ((2, 3), (5, 6)):
        x = F.conv2d(F.pad(x, (2, 1, 2, 1)), w[f"{p}{depthwise}.weight"], w[f"{p}{depthwise}.bias"], stride=2,
                     groups=x.shape[1])
        x = F.relu(F.conv2d(x, w[f"{p}{pointwise}.weight"], w[f"{p}{pointwise}.bias"]))
    c, t, f = x.shape[1], x.shape[2], x.shape[3]
    return _linear(w, "encoder.pre_encode.out", x[0].permute(1, 0, 2).reshape(t, c * f))


@functools.lru_cache(maxsize=None)
def _sinusoid(position: int, d: int) -> torch.Tensor:
    out = torch.zeros(d, dtype=torch.float64)
    for i in range(d // 2):
        angle = position * math.exp(-2 * i * math.log(10000.0) / d)
        out[2 * i] = math.sin(angle)
        out[2 * i + 1] = math.cos(angle)
    return out.float()


def chunked_mask(left: int, time: int, lookahead: int, cache_len: int) -> torch.Tensor:
    """[time, left + time], True where new frame i (position left + i) may attend position j:
    0 <= chunk(left + i) - chunk(j) <= left // (lookahead + 1), with chunk(k) = k // (lookahead
    + 1), and j is no unfilled cache row (j >= left - cache_len)."""
    size = lookahead + 1
    allowed = torch.zeros(time, left + time, dtype=torch.bool)
    for i in range(time):
        for j in range(left + time):
            behind = (left + i) // size - j // size
            allowed[i, j] = 0 <= behind <= left // size and j >= left - cache_len
    return allowed


def _attention(w: Tensors, prefix: str, x: torch.Tensor, cache: torch.Tensor, allowed: torch.Tensor,
               heads: int) -> torch.Tensor:
    time, d = x.shape
    left = cache.shape[0]
    d_k = d // heads
    keys = torch.cat([cache, x], dim=0)
    q = _linear(w, prefix + ".linear_q", x).reshape(time, heads, d_k)
    k = _linear(w, prefix + ".linear_k", keys).reshape(left + time, heads, d_k)
    v = _linear(w, prefix + ".linear_v", keys).reshape(left + time, heads, d_k)
    u, vb = w[prefix + ".pos_bias_u"], w[prefix + ".pos_bias_v"]
    # Relative position of query i (at left + i) to key j: left + i - j; the table holds
    # positions -(left + time) to left + time - 1.
    span = left + time
    table = torch.stack([F.linear(_sinusoid(rel, d), w[prefix + ".linear_pos.weight"]) for rel in range(-span, span)])
    table = table.reshape(2 * span, heads, d_k)
    out = torch.zeros(time, heads, d_k)
    for h in range(heads):
        scores = torch.empty(time, span)
        for i in range(time):
            relative = torch.tensor([left + i - j for j in range(span)]) + span
            scores[i] = ((q[i, h] + u[h]) @ k[:, h].t() + (q[i, h] + vb[h]) @ table[relative, h].t()) / math.sqrt(d_k)
        weights = torch.softmax(scores.masked_fill(~allowed, -10000.0), dim=-1).masked_fill(~allowed, 0.0)
        out[:, h] = weights @ v[:, h]
    return _linear(w, prefix + ".linear_out", out.reshape(time, d))


def _convolution(w: Tensors, prefix: str, x: torch.Tensor, cache: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
    """x [T, d], cache [d, K - 1] -> [T, d] and the next cache (the last K - 1 columns of the
    depthwise convolution's input)."""
    y = F.conv1d(x.t().unsqueeze(0), w[prefix + ".pointwise_conv1.weight"], w.get(prefix + ".pointwise_conv1.bias"))
    half = y.shape[1] // 2
    y = y[:, :half] * torch.sigmoid(y[:, half:])
    y = torch.cat([cache.unsqueeze(0), y], dim=2)
    next_cache = y[0, :, -cache.shape[1]:]
    y = F.conv1d(y, w[prefix + ".depthwise_conv.weight"], w.get(prefix + ".depthwise_conv.bias"), groups=y.shape[1])
    norm = prefix + ".batch_norm"
    if norm + ".running_mean" in w:
        y = (y - w[norm + ".running_mean"][:, None]) / torch.sqrt(w[norm + ".running_var"][:, None] + 1e-5) \
            * w[norm + ".weight"][:, None] + w[norm + ".bias"][:, None]
    else:
        y = _layer_norm(w, norm, y.transpose(1, 2)).transpose(1, 2)
    y = y * torch.sigmoid(y)
    y = F.conv1d(y, w[prefix + ".pointwise_conv2.weight"], w.get(prefix + ".pointwise_conv2.bias"))
    return y[0].t(), next_cache


@dataclass
class Caches:
    channel: torch.Tensor  # [L, C, d]
    time: torch.Tensor  # [L, d, K - 1]
    length: int


def initial_caches(w: Tensors, layers: int, left: int) -> Caches:
    d = w["encoder.pre_encode.out.weight"].shape[0]
    kernel = w["encoder.layers.0.conv.depthwise_conv.weight"].shape[-1]
    return Caches(torch.zeros(layers, left, d), torch.zeros(layers, d, kernel - 1), 0)


def stream_step(w: Tensors, mel: torch.Tensor, caches: Caches, drop: int, lookahead: int, heads: int,
                xscaling: bool) -> Tuple[torch.Tensor, Caches]:
    """One call of the publisher's streaming step: mel [F, T] -> encoded [d, T'] and the
    next caches."""
    x = causal_subsampling(w, mel)[drop:]
    d = x.shape[1]
    if xscaling:
        x = x * math.sqrt(d)
    layers, left = caches.channel.shape[0], caches.channel.shape[1]
    allowed = chunked_mask(left, x.shape[0], lookahead, caches.length)
    channels, times = [], []
    for layer in range(layers):
        p = f"encoder.layers.{layer}."
        x = x + 0.5 * _linear(w, p + "feed_forward1.linear2", F.silu(_linear(w, p + "feed_forward1.linear1",
                                                                             _layer_norm(w, p + "norm_feed_forward1", x))))
        normed = _layer_norm(w, p + "norm_self_att", x)
        x = x + _attention(w, p + "self_attn", normed, caches.channel[layer], allowed, heads)
        channels.append(torch.cat([caches.channel[layer], normed], dim=0)[-left:])
        convolved, next_time = _convolution(w, p + "conv", _layer_norm(w, p + "norm_conv", x), caches.time[layer])
        x = x + convolved
        times.append(next_time)
        x = x + 0.5 * _linear(w, p + "feed_forward2.linear2", F.silu(_linear(w, p + "feed_forward2.linear1",
                                                                             _layer_norm(w, p + "norm_feed_forward2", x))))
        x = _layer_norm(w, p + "norm_out", x)
    return x.t(), Caches(torch.stack(channels), torch.stack(times), min(caches.length + x.shape[0], left))


def stream(w: Tensors, mel: np.ndarray, lookahead: int, chunks: int, layers: int, left: int, heads: int,
           xscaling: bool, last: int = 0) -> List[torch.Tensor]:
    """The publisher's chunking of a stream's mel [F, N]: a first chunk of 1 + 8r frames with
    nothing before it, then chunks of 8(r + 1) frames each after the 9 frames before them;
    `chunks` steps, each giving r + 1 encoder frames [d, r + 1]. With `last`, the stream ends
    in a shorter chunk of `last` frames, run at its true length (no padding)."""
    features = torch.from_numpy(mel).float()
    caches = initial_caches(w, layers, left)
    first = 1 + 8 * lookahead
    size = 8 * (lookahead + 1)
    outputs = []
    for k in range(chunks + (1 if last else 0)):
        length = last if k == chunks else (first if k == 0 else size)
        if k == 0:
            piece, drop = features[:, :length], 0
        else:
            start = first + (k - 1) * size
            piece, drop = features[:, start - PRE_ENCODE:start + length], DROPPED
        if piece.shape[1] < length + (0 if k == 0 else PRE_ENCODE):
            raise ValueError(f"chunk {k} runs past the features")
        encoded, caches = stream_step(w, piece, caches, drop, lookahead, heads, xscaling)
        outputs.append(encoded)
    return outputs


class Transducer:
    """The prediction network (gate by gate) and the joint, decoding greedily frame by frame."""

    def __init__(self, w: Tensors, layers: int) -> None:
        self.w = w
        self.layers = layers
        self.blank = w["decoder.prediction.embed.weight"].shape[0] - 1
        self.hidden = w["decoder.prediction.embed.weight"].shape[1]
        self.out = "joint.joint_net.2" if "joint.joint_net.2.weight" in w else "joint.joint_net.1"

    def predict(self, token: int, h: List[torch.Tensor], c: List[torch.Tensor]):
        x = torch.zeros(self.hidden) if token == self.blank else self.w["decoder.prediction.embed.weight"][token]
        hs, cs = [], []
        for layer in range(self.layers):
            p = "decoder.prediction.dec_rnn.lstm."
            gates = (self.w[f"{p}weight_ih_l{layer}"] @ x + self.w[f"{p}bias_ih_l{layer}"]
                     + self.w[f"{p}weight_hh_l{layer}"] @ h[layer] + self.w[f"{p}bias_hh_l{layer}"])
            i, f, g, o = gates.chunk(4)
            cell = torch.sigmoid(f) * c[layer] + torch.sigmoid(i) * torch.tanh(g)
            x = torch.sigmoid(o) * torch.tanh(cell)
            hs.append(x)
            cs.append(cell)
        return x, hs, cs

    def logits(self, frame: torch.Tensor, prediction: torch.Tensor) -> torch.Tensor:
        hidden = F.relu(_linear(self.w, "joint.enc", frame) + _linear(self.w, "joint.pred", prediction))
        return _linear(self.w, self.out, hidden)

    def decode(self, frames: torch.Tensor, max_symbols: int, stop_token: Optional[int] = None) -> List[Tuple[int, int]]:
        """frames [d, T] -> (token, frame) pairs. `stop_token` (the end of an utterance) ends
        its frame like a blank and is not emitted."""
        zeros = [torch.zeros(self.hidden) for _ in range(self.layers)]
        h, c, token = list(zeros), list(zeros), self.blank
        emitted: List[Tuple[int, int]] = []
        for t in range(frames.shape[1]):
            for _ in range(max_symbols):
                prediction, h_next, c_next = self.predict(token, h, c)
                best = int(torch.argmax(self.logits(frames[:, t], prediction)))
                if best == self.blank or best == stop_token:
                    break
                emitted.append((best, t))
                token, h, c = best, h_next, c_next
        return emitted
