"""Straightforward re-computations of the converted networks from the raw state dict, written
independently of the converter's modules: NumPy for the front end, plain tensor algebra with
explicit relative-position indexing for the encoder, gate-by-gate LSTM for the decoder."""
from __future__ import annotations

import math
from typing import Dict, List, Tuple

import numpy as np
import torch
import torch.nn.functional as F

Tensors = Dict[str, torch.Tensor]


def front_end(samples: np.ndarray, valid: int, window: np.ndarray, fb: np.ndarray,
              n_fft: int = 512, hop: int = 160, preemph: float = 0.97) -> Tuple[np.ndarray, int]:
    x = samples.astype(np.float64)
    y = np.concatenate([x[:1], x[1:] - preemph * x[:-1]])
    padded = np.pad(y, n_fft // 2, mode="reflect")
    frames = 1 + len(y) // hop
    full_window = np.zeros(n_fft)
    offset = (n_fft - len(window)) // 2
    full_window[offset:offset + len(window)] = window
    spectra = np.stack([np.fft.rfft(padded[t * hop:t * hop + n_fft] * full_window) for t in range(frames)], axis=1)
    power = np.abs(spectra) ** 2
    log_mel = np.log(fb.astype(np.float64) @ power + 2.0 ** -24)
    count = valid // hop + 1
    mean = log_mel[:, :count].mean(axis=1, keepdims=True)
    std = log_mel[:, :count].std(axis=1, ddof=1, keepdims=True) + 1e-5
    out = (log_mel - mean) / std
    out[:, count:] = 0.0
    return out, count


def _linear(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.linear(x, w[prefix + ".weight"], w.get(prefix + ".bias"))


def _layer_norm(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.layer_norm(x, x.shape[-1:], w[prefix + ".weight"], w[prefix + ".bias"], 1e-5)


def _positions(time: int, d: int) -> torch.Tensor:
    """Row r holds relative position time - 1 - r."""
    pe = torch.zeros(2 * time - 1, d, dtype=torch.float64)
    for row in range(2 * time - 1):
        p = time - 1 - row
        for i in range(d // 2):
            angle = p * math.exp(-2 * i * math.log(10000.0) / d)
            pe[row, 2 * i] = math.sin(angle)
            pe[row, 2 * i + 1] = math.cos(angle)
    return pe.float()


def _attention(w: Tensors, prefix: str, x: torch.Tensor, valid: torch.Tensor, heads: int) -> torch.Tensor:
    time, d = x.shape
    d_k = d // heads
    q = _linear(w, prefix + ".linear_q", x).reshape(time, heads, d_k)
    k = _linear(w, prefix + ".linear_k", x).reshape(time, heads, d_k)
    v = _linear(w, prefix + ".linear_v", x).reshape(time, heads, d_k)
    p = F.linear(_positions(time, d), w[prefix + ".linear_pos.weight"]).reshape(2 * time - 1, heads, d_k)
    u, vb = w[prefix + ".pos_bias_u"], w[prefix + ".pos_bias_v"]
    out = torch.zeros(time, heads, d_k)
    for h in range(heads):
        scores = torch.empty(time, time)
        for i in range(time):
            for j in range(time):
                rel_row = time - 1 - (i - j)  # the table row of relative position i - j
                scores[i, j] = ((q[i, h] + u[h]) @ k[j, h] + (q[i, h] + vb[h]) @ p[rel_row, h]) / math.sqrt(d_k)
        keep = valid[:, None] & valid[None, :]
        weights = torch.softmax(scores.masked_fill(~keep, -10000.0), dim=-1).masked_fill(~keep, 0.0)
        out[:, h] = weights @ v[:, h]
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


def encoder(w: Tensors, mel: torch.Tensor, mel_length: int, layers: int, heads: int = 8) -> Tuple[torch.Tensor, int]:
    """mel [F, T] -> encoder frames [d, T'] and the valid frame count."""
    x = mel.t()[None, None]
    x = F.relu(F.conv2d(x, w["encoder.pre_encode.conv.0.weight"], w["encoder.pre_encode.conv.0.bias"], 2, 1))
    for i in (2, 5):
        x = F.conv2d(x, w[f"encoder.pre_encode.conv.{i}.weight"], w[f"encoder.pre_encode.conv.{i}.bias"], 2, 1,
                     groups=x.shape[1])
        x = F.relu(F.conv2d(x, w[f"encoder.pre_encode.conv.{i + 1}.weight"], w[f"encoder.pre_encode.conv.{i + 1}.bias"]))
    _, c, t, f = x.shape
    flat = torch.stack([torch.cat([x[0, ch, step] for ch in range(c)]) for step in range(t)])
    x = _linear(w, "encoder.pre_encode.out", flat) * math.sqrt(w["encoder.pre_encode.out.weight"].shape[0])
    length = mel_length
    for _ in range(3):
        length = (length - 1) // 2 + 1
    valid = torch.arange(t) < length
    for layer in range(layers):
        pre = f"encoder.layers.{layer}."
        ff = lambda name, y: _linear(w, pre + name + ".linear2", F.silu(_linear(w, pre + name + ".linear1", y)))
        x = x + 0.5 * ff("feed_forward1", _layer_norm(w, pre + "norm_feed_forward1", x))
        x = x + _attention(w, pre + "self_attn", _layer_norm(w, pre + "norm_self_att", x), valid, heads)
        x = x + _conv_module(w, pre + "conv", _layer_norm(w, pre + "norm_conv", x), valid)
        x = x + 0.5 * ff("feed_forward2", _layer_norm(w, pre + "norm_feed_forward2", x))
        x = _layer_norm(w, pre + "norm_out", x)
    return x.t(), length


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
