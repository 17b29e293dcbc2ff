"""Straightforward re-computations of the converted networks from the raw state dict, written
independently of the converter's modules: NumPy from the formulas for the front end, plain
tensor algebra with explicit relative-position indexing for the encoder, gate-by-gate LSTM for
the decoder."""
from __future__ import annotations

import math
from typing import Dict, List, Optional, Tuple

import numpy as np
import torch
import torch.nn.functional as F

Tensors = Dict[str, torch.Tensor]


def hann_window(length: int) -> np.ndarray:
    """The symmetric Hann window: w[n] = 0.5 - 0.5 cos(2 pi n / (length - 1))."""
    n = np.arange(length, dtype=np.float64)
    return 0.5 - 0.5 * np.cos(2.0 * np.pi * n / (length - 1))


def slaney_mel_filters(bands: int, n_fft: int = 512, sample_rate: int = 16000) -> np.ndarray:
    """Triangles equally spaced on the Slaney mel scale (linear below 1 kHz, logarithmic
    above), from 0 Hz to half the sample rate, each scaled to unit area: 2 / (upper - lower)."""
    log_step = math.log(6.4) / 27.0

    def mel(hz: float) -> float:
        return hz / (200.0 / 3.0) if hz < 1000.0 else 15.0 + math.log(hz / 1000.0) / log_step

    def hz(m: float) -> float:
        return m * (200.0 / 3.0) if m < 15.0 else 1000.0 * math.exp(log_step * (m - 15.0))

    top = mel(sample_rate / 2.0)
    edges = [hz(top * i / (bands + 1)) for i in range(bands + 2)]
    filters = np.zeros((bands, n_fft // 2 + 1))
    for i in range(bands):
        lower, centre, upper = edges[i], edges[i + 1], edges[i + 2]
        for k in range(n_fft // 2 + 1):
            f = k * sample_rate / n_fft
            filters[i, k] = max(0.0, min((f - lower) / (centre - lower), (upper - f) / (upper - centre)))
        filters[i] *= 2.0 / (upper - lower)
    return filters


def framed_power(padded: np.ndarray, full_window: np.ndarray, frames: int, hop: int) -> np.ndarray:
    """Power spectra [n_fft // 2 + 1, frames] of the windowed frames starting every `hop`
    samples of `padded`, by the one-sided DFT written out: every frame as one row of a matrix,
    transformed by one product."""
    n_fft = len(full_window)
    basis = np.exp(-2j * np.pi * np.outer(np.arange(n_fft // 2 + 1), np.arange(n_fft)) / n_fft)
    starts = np.arange(frames)[:, None] * hop
    spectrum = (padded[starts + np.arange(n_fft)[None, :]] * full_window) @ basis.T
    return (spectrum.real ** 2 + spectrum.imag ** 2).T


def front_end(samples: np.ndarray, valid: int, window: Optional[np.ndarray] = None, fb: Optional[np.ndarray] = None,
              n_fft: int = 512, hop: int = 160, preemph: float = 0.97, bands: int = 128,
              framing: str = "zero_padded", normalize: bool = True) -> Tuple[np.ndarray, int]:
    """samples [N] of which the first `valid` count -> log-mel features [bands, 1 + N // hop]
    and the number of valid frames. The window and filters come from their formulas unless
    given. "zero_padded": the emphasized signal is zero from `valid` on, the ends are padded
    with zeros, valid // hop frames count; "reflect_padded": emphasis over the whole buffer,
    mirrored ends, valid // hop + 1 frames. Each band is normalised over the valid frames
    unless `normalize` is false; frames past them are zero either way."""
    window = hann_window(400) if window is None else window.astype(np.float64)
    fb = slaney_mel_filters(bands, n_fft) if fb is None else fb.astype(np.float64)
    x = samples.astype(np.float64)
    # y[0] = x[0]; y[t] = x[t] - a x[t - 1]
    y = x.copy()
    y[1:] = x[1:] - preemph * x[:-1]
    half = n_fft // 2
    if framing == "zero_padded":
        y[valid:] = 0.0
        padded = np.concatenate([np.zeros(half), y, np.zeros(half)])
        count = valid // hop
    else:
        # Mirrored without repeating the edge sample: y[half], ..., y[1], y[0], ...
        padded = np.concatenate([y[half:0:-1], y, y[-2:-half - 2:-1]])
        count = valid // hop + 1
    frames = 1 + len(y) // hop
    # The window sits in the middle of each n_fft-sample frame, zeros around it.
    full_window = np.zeros(n_fft)
    offset = (n_fft - len(window)) // 2
    full_window[offset:offset + len(window)] = window
    power = framed_power(padded, full_window, frames, hop)
    log_mel = np.log(fb @ power + 2.0 ** -24)
    out = np.zeros_like(log_mel)
    if not normalize:
        out[:, :count] = log_mel[:, :count]
    elif count > 0:
        kept = log_mel[:, :count]
        mean = kept.sum(axis=1, keepdims=True) / count
        spread = np.sqrt(((kept - mean) ** 2).sum(axis=1, keepdims=True) / (count - 1)) if count > 1 else 0.0
        out[:, :count] = (kept - mean) / (spread + 1e-5)
    return out, count


def _linear(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.linear(x, w[prefix + ".weight"], w.get(prefix + ".bias"))


def _layer_norm(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.layer_norm(x, x.shape[-1:], w[prefix + ".weight"], w[prefix + ".bias"], 1e-5)


def _positions(time: int, d: int) -> torch.Tensor:
    """Row r holds relative position time - 1 - r: sin at even, cos at odd columns."""
    p = torch.arange(time - 1, -time, -1, dtype=torch.float64)[:, None]
    angle = p * torch.exp(-2 * torch.arange(d // 2, dtype=torch.float64) * math.log(10000.0) / d)
    pe = torch.zeros(2 * time - 1, d, dtype=torch.float64)
    pe[:, 0::2] = torch.sin(angle)
    pe[:, 1::2] = torch.cos(angle)
    return pe.float()


def _attention(w: Tensors, prefix: str, x: torch.Tensor, valid: torch.Tensor, heads: int) -> torch.Tensor:
    time, d = x.shape
    d_k = d // heads
    q = _linear(w, prefix + ".linear_q", x).reshape(time, heads, d_k).transpose(0, 1)
    k = _linear(w, prefix + ".linear_k", x).reshape(time, heads, d_k).transpose(0, 1)
    v = _linear(w, prefix + ".linear_v", x).reshape(time, heads, d_k).transpose(0, 1)
    p = F.linear(_positions(time, d), w[prefix + ".linear_pos.weight"]).reshape(2 * time - 1, heads, d_k)
    u = w[prefix + ".pos_bias_u"][:, None, :]
    vb = w[prefix + ".pos_bias_v"][:, None, :]
    # rel_row[i, j]: the table row of relative position i - j.
    i = torch.arange(time)[:, None]
    j = torch.arange(time)[None, :]
    rel_row = time - 1 - (i - j)
    content = (q + u) @ k.transpose(1, 2)
    # Every query against every table row, then for (i, j) the row of relative position i - j.
    by_row = (q + vb) @ p.permute(1, 2, 0)
    by_position = by_row.gather(2, rel_row.expand(heads, time, time))
    scores = (content + by_position) / math.sqrt(d_k)
    keep = valid[:, None] & valid[None, :]
    weights = torch.softmax(scores.masked_fill(~keep, -10000.0), dim=-1).masked_fill(~keep, 0.0)
    out = (weights @ v).transpose(0, 1)
    return _linear(w, prefix + ".linear_out", out.reshape(time, d))


def _conv_module(w: Tensors, prefix: str, x: torch.Tensor, valid: torch.Tensor) -> torch.Tensor:
    y = F.conv1d(x.t().unsqueeze(0), w[prefix + ".pointwise_conv1.weight"], w[prefix + ".pointwise_conv1.bias"])
    half = y.shape[1] // 2
    y = y[:, :half] * torch.sigmoid(y[:, half:])
    y = y * valid.float()
    kernel = w[prefix + ".depthwise_conv.weight"].shape[-1]
    y = F.conv1d(y, w[prefix + ".depthwise_conv.weight"], w[prefix + ".depthwise_conv.bias"],
                 padding=(kernel - 1) // 2, groups=y.shape[1])
    mean, var = w[prefix + ".batch_norm.running_mean"], w[prefix + ".batch_norm.running_var"]
    y = (y - mean[:, None]) / torch.sqrt(var[:, None] + 1e-5) * w[prefix + ".batch_norm.weight"][:, None] \
        + w[prefix + ".batch_norm.bias"][:, None]
    y = y * torch.sigmoid(y)
    y = F.conv1d(y, w[prefix + ".pointwise_conv2.weight"], w[prefix + ".pointwise_conv2.bias"])
    return y[0].t()


def pre_encode(w: Tensors, mel: torch.Tensor, mel_length: int) -> Tuple[torch.Tensor, int]:
    """mel [F, T] -> the subsampled frames [T', d] (before any scaling) and their valid count."""
    def masked(y: torch.Tensor, steps: int) -> torch.Tensor:
        """Zero every time step at or past `steps` (before each layer of the subsampling)."""
        y = y.clone()
        y[:, :, steps:] = 0.0
        return y

    length = mel_length
    x = masked(mel.t()[None, None], length)
    x = F.conv2d(x, w["encoder.pre_encode.conv.0.weight"], w["encoder.pre_encode.conv.0.bias"], 2, 1)
    length = (length - 1) // 2 + 1
    x = masked(F.relu(masked(x, length)), length)
    for i in (2, 5):
        x = F.conv2d(x, w[f"encoder.pre_encode.conv.{i}.weight"], w[f"encoder.pre_encode.conv.{i}.bias"], 2, 1,
                     groups=x.shape[1])
        length = (length - 1) // 2 + 1
        x = masked(x, length)
        x = F.conv2d(x, w[f"encoder.pre_encode.conv.{i + 1}.weight"], w[f"encoder.pre_encode.conv.{i + 1}.bias"])
        x = masked(F.relu(masked(x, length)), length)
    _, c, t, f = x.shape
    flat = torch.stack([torch.cat([x[0, ch, step] for ch in range(c)]) for step in range(t)])
    return _linear(w, "encoder.pre_encode.out", flat), length


def conformer(w: Tensors, x: torch.Tensor, valid: torch.Tensor, layers: int, heads: int = 8,
              xscaling: bool = True) -> torch.Tensor:
    """Subsampled frames [T', d] (`valid` [T'] marks the real ones) through the conformer layers."""
    if xscaling:
        x = x * math.sqrt(x.shape[1])
    for layer in range(layers):
        pre = f"encoder.layers.{layer}."
        ff = lambda name, y: _linear(w, pre + name + ".linear2", F.silu(_linear(w, pre + name + ".linear1", y)))
        x = x + 0.5 * ff("feed_forward1", _layer_norm(w, pre + "norm_feed_forward1", x))
        x = x + _attention(w, pre + "self_attn", _layer_norm(w, pre + "norm_self_att", x), valid, heads)
        x = x + _conv_module(w, pre + "conv", _layer_norm(w, pre + "norm_conv", x), valid)
        x = x + 0.5 * ff("feed_forward2", _layer_norm(w, pre + "norm_feed_forward2", x))
        x = _layer_norm(w, pre + "norm_out", x)
    return x


def encoder(w: Tensors, mel: torch.Tensor, mel_length: int, layers: int, heads: int = 8,
            xscaling: bool = True) -> Tuple[torch.Tensor, int]:
    """mel [F, T] -> encoder frames [d, T'] and the valid frame count."""
    x, length = pre_encode(w, mel, mel_length)
    valid = torch.arange(x.shape[0]) < length
    return conformer(w, x, valid, layers, heads, xscaling).t(), length


def lstm_step(w: Tensors, x: torch.Tensor, h: torch.Tensor, c: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
    """One step of the two-layer prediction LSTM; gate order i, f, g, o."""
    hs: List[torch.Tensor] = []
    cs: List[torch.Tensor] = []
    for layer in range(h.shape[0]):
        pre = f"decoder.prediction.dec_rnn.lstm."
        gates = (w[pre + f"weight_ih_l{layer}"] @ x + w[pre + f"bias_ih_l{layer}"]
                 + w[pre + f"weight_hh_l{layer}"] @ h[layer] + w[pre + f"bias_hh_l{layer}"])
        i, f, g, o = gates.chunk(4)
        cell = torch.sigmoid(f) * c[layer] + torch.sigmoid(i) * torch.tanh(g)
        x = torch.sigmoid(o) * torch.tanh(cell)
        hs.append(x)
        cs.append(cell)
    return x, torch.stack(hs), torch.stack(cs)


def joint_logits(w: Tensors, encoder_frame: torch.Tensor, decoder_out: torch.Tensor) -> torch.Tensor:
    hidden = torch.relu(_linear(w, "joint.enc", encoder_frame) + _linear(w, "joint.pred", decoder_out))
    return _linear(w, "joint.joint_net.2", hidden)
