"""Straightforward float64 re-computations of Whisper's front end, encoder and decoder from a
".pt"-named state dict, written from the formulas rather than from the converter's modules."""
from __future__ import annotations

import math
from typing import Dict, List, Tuple

import numpy as np
import torch

import synthetic_checkpoint

Tensors = Dict[str, torch.Tensor]


def log_mel(audio: np.ndarray, n_mels: int) -> np.ndarray:
    """Periodic Hann, reflect-padded centred frames of 400 every 160, last frame dropped,
    power, Slaney mel, log10 with floor, 8-decade clamp, then (x + 4) / 4."""
    audio = audio.astype(np.float64)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(400) / 400)
    padded = np.pad(audio, 200, mode="reflect")
    count = 1 + audio.size // 160
    frames = np.stack([padded[i * 160: i * 160 + 400] * window for i in range(count)])
    power = np.abs(np.fft.rfft(frames, axis=1)) ** 2
    filters = synthetic_checkpoint.slaney_filterbank(n_mels, n_fft=400).astype(np.float64)
    mel = filters @ power[:-1].T
    log = np.log10(np.maximum(mel, 1e-10))
    log = np.maximum(log, log.max() - 8.0)
    return (log + 4.0) / 4.0


def _w(t: Tensors, key: str) -> torch.Tensor:
    return t[key].double()


def _linear(t: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    y = x @ _w(t, prefix + ".weight").T
    return y + _w(t, prefix + ".bias") if prefix + ".bias" in t else y


def _norm(t: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return torch.nn.functional.layer_norm(x, x.shape[-1:], _w(t, prefix + ".weight"), _w(t, prefix + ".bias"), 1e-5)


def _gelu(x: torch.Tensor) -> torch.Tensor:
    return 0.5 * x * (1.0 + torch.erf(x / math.sqrt(2.0)))


def _attention(t: Tensors, prefix: str, x: torch.Tensor, source: torch.Tensor, heads: int,
               causal: bool) -> Tuple[torch.Tensor, torch.Tensor]:
    q, k, v = (_linear(t, f"{prefix}.{n}", s) for n, s in (("query", x), ("key", source), ("value", source)))
    width = q.shape[-1] // heads
    split = lambda m: m.reshape(m.shape[0], heads, width).permute(1, 0, 2)  # noqa: E731
    scores = split(q) @ split(k).transpose(1, 2) / math.sqrt(width)
    if causal:
        scores = scores + torch.full(scores.shape[-2:], float("-inf"), dtype=scores.dtype).triu(1)
    weights = torch.softmax(scores, dim=-1)
    context = (weights @ split(v)).permute(1, 0, 2).reshape(x.shape[0], -1)
    return _linear(t, prefix + ".out", context), weights


def _mlp(t: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return _linear(t, prefix + ".2", _gelu(_linear(t, prefix + ".0", x)))


def encoder(t: Tensors, mel: torch.Tensor, layers: int, heads: int) -> torch.Tensor:
    """mel [n_mels, 3000] to [1500, width]."""
    conv = torch.nn.functional.conv1d
    x = _gelu(conv(mel.double()[None], _w(t, "encoder.conv1.weight"), _w(t, "encoder.conv1.bias"), padding=1))
    x = _gelu(conv(x, _w(t, "encoder.conv2.weight"), _w(t, "encoder.conv2.bias"), stride=2, padding=1))[0].T
    x = x + _w(t, "encoder.positional_embedding")
    for i in range(layers):
        p = f"encoder.blocks.{i}"
        h = _norm(t, p + ".attn_ln", x)
        x = x + _attention(t, p + ".attn", h, h, heads, causal=False)[0]
        x = x + _mlp(t, p + ".mlp", _norm(t, p + ".mlp_ln", x))
    return _norm(t, "encoder.ln_post", x)


def decoder(t: Tensors, tokens: List[int], audio: torch.Tensor, layers: int,
            heads: int) -> Tuple[torch.Tensor, torch.Tensor]:
    """Logits [n, vocab] for the whole token sequence at once (causal self-attention), and the
    cross-attention weights of the upper half of the layers averaged over their heads [n, 1500]."""
    embedding = _w(t, "decoder.token_embedding.weight")
    x = embedding[tokens] + _w(t, "decoder.positional_embedding")[: len(tokens)]
    audio = audio.double()
    alignment = torch.zeros(len(tokens), audio.shape[0], dtype=torch.float64)
    for i in range(layers):
        p = f"decoder.blocks.{i}"
        h = _norm(t, p + ".attn_ln", x)
        x = x + _attention(t, p + ".attn", h, h, heads, causal=True)[0]
        out, weights = _attention(t, p + ".cross_attn", _norm(t, p + ".cross_attn_ln", x), audio, heads, causal=False)
        x = x + out
        if i >= layers // 2:
            alignment += weights.sum(0)
        x = x + _mlp(t, p + ".mlp", _norm(t, p + ".mlp_ln", x))
    logits = _norm(t, "decoder.ln", x) @ embedding.T
    return logits, alignment / ((layers - layers // 2) * heads)
