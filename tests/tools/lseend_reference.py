"""The LS-EEND authors' streaming network written out plainly from the data sheet, one output
frame at a time in float64: the retention's recurrent step (scale update and key-value sum),
the conformer convolution over its cache of 15 frames, the CNN over a window of the 18
encoder outputs before the frame (none out for the first 9, and no decoder step for them),
and the attractor decoder with its own retention state per slot. Also the host's front end
for 8 kHz audio (23 log-mel bands, running mean) written out frame by frame."""
from __future__ import annotations

import math
from typing import Dict, List, Optional

import numpy as np
import torch

S = Dict[str, torch.Tensor]


# Front end (the application computes it; the model splices and subsamples) ---------------

def slaney_mel(bands: int = 23, n_fft: int = 256, rate: int = 8000) -> np.ndarray:
    def to_mel(hz):
        hz = np.asarray(hz, np.float64)
        return np.where(hz >= 1000, 15 + np.log(np.maximum(hz, 1e-10) / 1000) / (math.log(6.4) / 27), hz * 3 / 200)

    def to_hz(mel):
        mel = np.asarray(mel, np.float64)
        return np.where(mel >= 15, 1000 * np.exp((mel - 15) * math.log(6.4) / 27), mel * 200 / 3)

    edges = to_hz(np.linspace(to_mel(0), to_mel(rate / 2), bands + 2))
    bins = np.linspace(0, rate / 2, n_fft // 2 + 1)
    bank = np.zeros((bands, n_fft // 2 + 1))
    for m in range(bands):
        left, centre, right = edges[m], edges[m + 1], edges[m + 2]
        rising = (bins - left) / (centre - left)
        falling = (right - bins) / (right - centre)
        bank[m] = np.maximum(0, np.minimum(rising, falling)) * 2 / (right - left)
    return bank


def log_mel(samples: np.ndarray) -> np.ndarray:
    """[frames, 23]: a periodic Hann window of 200 centred in 256 points, hop 80, the signal
    padded by 128 zeros on each side, base-10 log floored at 1e-10, the running mean (this
    frame included) removed."""
    window = np.zeros(256)
    window[28:228] = 0.5 - 0.5 * np.cos(2 * math.pi * np.arange(200) / 200)
    padded = np.concatenate([np.zeros(128), samples.astype(np.float64), np.zeros(128)])
    bank = slaney_mel()
    frames = []
    for start in range(0, len(padded) - 256 + 1, 80):
        spectrum = np.fft.rfft(padded[start:start + 256] * window)
        frames.append(np.log10(np.maximum(bank @ (spectrum.real ** 2 + spectrum.imag ** 2), 1e-10)))
    mel = np.array(frames)
    return mel - np.cumsum(mel, axis=0) / np.arange(1, len(mel) + 1)[:, None]


# Network --------------------------------------------------------------------------------

def _linear(s: S, p: str, x: torch.Tensor) -> torch.Tensor:
    return x @ s[p + "weight"].T + s[p + "bias"]


def _norm(s: Optional[S], p: str, x: torch.Tensor, eps: float = 1e-5) -> torch.Tensor:
    mean = x.mean(dim=-1, keepdim=True)
    y = (x - mean) / torch.sqrt(((x - mean) ** 2).mean(dim=-1, keepdim=True) + eps)
    return y * s[p + "weight"] + s[p + "bias"] if s is not None else y


def _swish(x: torch.Tensor) -> torch.Tensor:
    return x * torch.sigmoid(x)


class RetentionState:
    """KV [heads, value, key] and the frame count, starting at zero."""

    def __init__(self, heads: int, size: int) -> None:
        self.kv = torch.zeros(heads, size, size, dtype=torch.float64)
        self.scale = 0.0


def _retention_step(s: S, p: str, x: torch.Tensor, state: RetentionState, heads: int) -> torch.Tensor:
    """One frame [width] through the recurrent step of the sheet."""
    size = x.shape[0] // heads
    q = _linear(s, p + "q_proj.", x).reshape(heads, size)
    k = _linear(s, p + "k_proj.", x).reshape(heads, size) * size ** -0.5
    v = _linear(s, p + "v_proj.", x).reshape(heads, size)
    new_scale = state.scale + 1
    for h in range(heads):
        outer = torch.outer(v[h], k[h])  # [value e, key d]
        state.kv[h] = state.kv[h] * math.sqrt(state.scale) / math.sqrt(new_scale) + outer / math.sqrt(new_scale)
    state.scale = new_scale
    o = torch.stack([_norm(None, "", state.kv[h] @ q[h], 1e-6) for h in range(heads)]).reshape(-1)
    return _linear(s, p + "out_proj.", _swish(_linear(s, p + "g_proj.", x)) * o)


class Reference:
    def __init__(self, state: S, heads: int, speakers: int) -> None:
        self.s = {k: v.double() for k, v in state.items()}
        self.heads, self.speakers, self.slots = heads, speakers, speakers + 2
        s = self.s
        self.units = s["enc.encoder.layer_norm.weight"].shape[0]
        size = self.units // heads
        self.layers = sum(1 for k in s if k.startswith("enc.encoder.layers.") and k.endswith("sequential.4.weight"))
        self.decoder_layers = sum(1 for k in s if k.startswith("dec.layers.") and k.endswith("norm11.weight"))
        self.encoder_states = [RetentionState(heads, size) for _ in range(self.layers)]
        kernel = s["enc.encoder.layers.0.sequential.2.module.sequential.4.conv.weight"].shape[2]
        self.caches = [torch.zeros(kernel - 1, self.units, dtype=torch.float64) for _ in range(self.layers)]
        self.delay = (s["cnn.weight"].shape[2] - 1) // 2
        self.window: List[torch.Tensor] = []
        self.decoder_states = [[RetentionState(heads, size) for _ in range(self.slots)]
                               for _ in range(self.decoder_layers)]

    def _conv(self, p: str, x: torch.Tensor, layer: int) -> torch.Tensor:
        s = self.s
        y = _norm(s, p + "sequential.0.", x)
        y = s[p + "sequential.2.conv.weight"][:, :, 0] @ y + s[p + "sequential.2.conv.bias"]
        gated = y[:self.units] * torch.sigmoid(y[self.units:])
        history = torch.cat([self.caches[layer], gated[None]])
        self.caches[layer] = history[1:]
        taps = s[p + "sequential.4.conv.weight"][:, 0, :]  # [units, kernel]
        y = (taps * history.T).sum(dim=1)
        bn = p + "sequential.5."
        y = (y - s[bn + "running_mean"]) / torch.sqrt(s[bn + "running_var"] + 1e-5) * s[bn + "weight"] + s[bn + "bias"]
        return s[p + "sequential.7.conv.weight"][:, :, 0] @ _swish(y) + s[p + "sequential.7.conv.bias"]

    def _ff(self, p: str, x: torch.Tensor) -> torch.Tensor:
        s = self.s
        hidden = _swish(_linear(s, p + "sequential.1.linear.", _norm(s, p + "sequential.0.", x)))
        return _linear(s, p + "sequential.4.linear.", hidden)

    def encode(self, spliced: torch.Tensor) -> torch.Tensor:
        s = self.s
        h = _norm(s, "enc.encoder.layer_norm.", _linear(s, "enc.encoder.input_projection.linear.", spliced))
        for i in range(self.layers):
            p = f"enc.encoder.layers.{i}.sequential."
            h = h + 0.5 * self._ff(p + "0.module.", h)
            h = h + _retention_step(s, p + "1.module.self_attn.", _norm(s, p + "1.module.layer_norm.", h),
                                    self.encoder_states[i], self.heads)
            h = h + self._conv(p + "2.module.", h, i)
            h = h + 0.5 * self._ff(p + "3.module.", h)
            h = _norm(s, p + "4.", h)
        return h

    def _decode(self, e: torch.Tensor) -> torch.Tensor:
        s = self.s
        positions = s["dec.pos_enc.pe"][0, :self.slots]
        a = torch.stack([_linear(s, "dec.convert.", torch.cat([e, positions[c]])) for c in range(self.slots)])
        size = self.units // self.heads
        for j in range(self.decoder_layers):
            p = f"dec.layers.{j}."
            a = torch.stack([_norm(s, p + "norm11.", a[c] + _retention_step(s, p + "self_attn1.", a[c],
                                                                            self.decoder_states[j][c], self.heads))
                             for c in range(self.slots)])
            qkv = a @ s[p + "self_attn2.in_proj_weight"].T + s[p + "self_attn2.in_proj_bias"]
            q, k, v = qkv[:, :self.units], qkv[:, self.units:2 * self.units], qkv[:, 2 * self.units:]
            heads = []
            for h in range(self.heads):
                cut = slice(h * size, (h + 1) * size)
                heads.append(torch.softmax(q[:, cut] @ k[:, cut].T / math.sqrt(size), dim=1) @ v[:, cut])
            a = _norm(s, p + "norm21.", a + _linear(s, p + "self_attn2.out_proj.", torch.cat(heads, dim=1)))
            a = _norm(s, p + "norm22.", a + _linear(s, p + "linear2.", torch.relu(_linear(s, p + "linear1.", a))))
        attractors = a / a.norm(dim=1, keepdim=True)
        return torch.sigmoid(attractors @ e)[1:1 + self.speakers]

    def step(self, spliced: torch.Tensor) -> Optional[torch.Tensor]:
        """One output frame's spliced features [345]: the speaker probabilities of the frame
        `delay` steps before, or nothing while the CNN's window fills."""
        h = self.encode(spliced.double())
        self.window.append(h)
        if len(self.window) <= self.delay:
            return None
        window = self.window[-(2 * self.delay + 1):]
        window = [torch.zeros_like(h)] * (2 * self.delay + 1 - len(window)) + window
        columns = torch.stack(window, dim=1)  # [units, kernel]
        c = (self.s["cnn.weight"] * columns[None]).sum(dim=(1, 2)) + self.s["cnn.bias"]
        return self._decode(c / c.norm())


def splice(mel: np.ndarray, frames: int, context: int = 7, subsampling: int = 10) -> torch.Tensor:
    """[frames, 345]: mel rows subsampling·j − context … + context, zeros outside."""
    padded = np.concatenate([np.zeros((context, mel.shape[1])), mel,
                             np.zeros((subsampling * frames + context, mel.shape[1]))])
    return torch.from_numpy(np.stack([padded[subsampling * j:subsampling * j + 2 * context + 1].reshape(-1)
                                      for j in range(frames)]))
