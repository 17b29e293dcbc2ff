"""The FunASR publishers' networks written out plainly from the data sheets, on a state dict, in
float64, for comparing the converted models with: the front end one frame at a time, the FSMN
memory and the SAN-M heads as explicit loops over taps and heads, masks applied where the
sheets apply them."""
from __future__ import annotations

import math
from typing import Dict, List

import numpy as np
import torch

from diarizer_reference import kaldi_fbank

S = Dict[str, torch.Tensor]


# Front end ------------------------------------------------------------------------------

def front_end(samples: np.ndarray, stack: int, skip: int, shift: np.ndarray, scale: np.ndarray) -> np.ndarray:
    """Samples in ±1 (the publisher scales them by 32768 itself) into [frames, stack · 80]."""
    fbank = kaldi_fbank(samples, "hamming", 32768.0, remove_mean=False)
    count = fbank.shape[0]
    rows = []
    for i in range(-(-count // skip)):
        picked = [fbank[min(max(skip * i + j - (stack - 1) // 2, 0), count - 1)] for j in range(stack)]
        rows.append(np.concatenate(picked))
    stacked = np.array(rows).reshape(-1, stack * 80)
    return (stacked + shift) * scale


# Shared pieces --------------------------------------------------------------------------

def _s(state: S) -> S:
    return {k: v.double() for k, v in state.items()}


def _linear(s: S, prefix: str, x: torch.Tensor) -> torch.Tensor:
    y = x @ s[prefix + "weight"].T
    return y + s[prefix + "bias"] if prefix + "bias" in s else y


def _norm(s: S, prefix: str, x: torch.Tensor, eps: float) -> torch.Tensor:
    mean = x.mean(dim=-1, keepdim=True)
    var = ((x - mean) ** 2).mean(dim=-1, keepdim=True)
    return (x - mean) / torch.sqrt(var + eps) * s[prefix + "weight"] + s[prefix + "bias"]


def _memory(weight: torch.Tensor, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
    """FSMN memory of [T, C] rows: masked, the centred depthwise taps summed, the rows added,
    masked again."""
    x = x * mask[:, None]
    kernel = weight.shape[-1]
    half = (kernel - 1) // 2
    out = x.clone()
    for t in range(x.shape[0]):
        for tap in range(kernel):
            source = t + tap - half
            if 0 <= source < x.shape[0]:
                out[t] += weight[:, 0, tap] * x[source]
    return out * mask[:, None]


def _heads(q: torch.Tensor, k: torch.Tensor, v: torch.Tensor, key_mask: torch.Tensor, heads: int) -> torch.Tensor:
    size = q.shape[1] // heads
    out = []
    for h in range(heads):
        cut = slice(h * size, (h + 1) * size)
        scores = (q[:, cut] * size ** -0.5) @ k[:, cut].T
        scores[:, key_mask == 0] = -math.inf
        weights = torch.softmax(scores, dim=1)
        weights[:, key_mask == 0] = 0.0
        out.append(weights @ v[:, cut])
    return torch.cat(out, dim=1)


def _positions(frames: int, depth: int) -> torch.Tensor:
    half = depth // 2
    rows = torch.zeros(frames, depth, dtype=torch.float64)
    for p in range(1, frames + 1):
        for i in range(half):
            angle = p * math.exp(-i * math.log(10000.0) / (half - 1))
            rows[p - 1, i], rows[p - 1, half + i] = math.sin(angle), math.cos(angle)
    return rows


def _sanm_layer(s: S, p: str, x: torch.Tensor, mask: torch.Tensor, heads: int, eps: float) -> torch.Tensor:
    y = _norm(s, p + "norm1.", x, eps)
    width = s[p + "norm2.weight"].shape[0]
    qkv = _linear(s, p + "self_attn.linear_q_k_v.", y)
    q, k, v = qkv[:, :width], qkv[:, width:2 * width], qkv[:, 2 * width:]
    attended = _linear(s, p + "self_attn.linear_out.", _heads(q, k, v, mask, heads)) \
        + _memory(s[p + "self_attn.fsmn_block.weight"], v, mask)
    x = x + attended if x.shape[1] == width else attended
    hidden = torch.relu(_linear(s, p + "feed_forward.w_1.", _norm(s, p + "norm2.", x, eps)))
    return x + _linear(s, p + "feed_forward.w_2.", hidden)


def sanm_encoder(s: S, x: torch.Tensor, length: int, heads: int, eps: float, extra: List[str]) -> torch.Tensor:
    """[T, 560] with `length` valid frames into [T, width]."""
    mask = (torch.arange(x.shape[0]) < length).double()
    width = s["encoder.after_norm.weight"].shape[0]
    x = x * math.sqrt(width) + _positions(x.shape[0], x.shape[1])
    x = _sanm_layer(s, "encoder.encoders0.0.", x, mask, heads, eps)
    k = 0
    while f"encoder.encoders.{k}.norm1.weight" in s:
        x = _sanm_layer(s, f"encoder.encoders.{k}.", x, mask, heads, eps)
        k += 1
    x = _norm(s, "encoder.after_norm.", x, eps)
    for name in extra:
        k = 0
        while f"encoder.{name}_encoders.{k}.norm1.weight" in s:
            x = _sanm_layer(s, f"encoder.{name}_encoders.{k}.", x, mask, heads, eps)
            k += 1
        x = _norm(s, f"encoder.{name}_norm.", x, eps)
    return x


# FSMN voice activity --------------------------------------------------------------------

def fsmn_scores(state: S, features: torch.Tensor) -> torch.Tensor:
    """[T, 400] into [T, classes]."""
    s = _s(state)
    x = torch.relu(_linear(s, "encoder.in_linear2.linear.", _linear(s, "encoder.in_linear1.linear.", features.double())))
    i = 0
    while f"encoder.fsmn.{i}.linear.linear.weight" in s:
        p = f"encoder.fsmn.{i}."
        projected = x @ s[p + "linear.linear.weight"].T
        taps = s[p + "fsmn_block.conv_left.weight"][:, 0, :, 0]
        order = taps.shape[1]
        memory = projected.clone()
        for t in range(projected.shape[0]):
            for tap in range(order):
                source = t - (order - 1) + tap
                if source >= 0:
                    memory[t] += taps[:, tap] * projected[source]
        x = torch.relu(_linear(s, p + "affine.linear.", memory))
        i += 1
    x = _linear(s, "encoder.out_linear2.linear.", _linear(s, "encoder.out_linear1.linear.", x))
    return torch.softmax(x, dim=1)


# Paraformer -----------------------------------------------------------------------------

PARAFORMER_EPS = 1e-12


def paraformer_encoder(state: S, features: torch.Tensor, heads: int) -> torch.Tensor:
    """The publisher's single-recording run: exactly the valid frames, no padding."""
    return sanm_encoder(_s(state), features.double(), features.shape[0], heads, PARAFORMER_EPS, [])


def paraformer_alphas(state: S, encoded: torch.Tensor) -> torch.Tensor:
    """[T, 512] into [T] weights: the convolution sees one zero frame on each side."""
    s = _s(state)
    padded = torch.cat([torch.zeros(1, encoded.shape[1], dtype=torch.float64), encoded.double(),
                        torch.zeros(1, encoded.shape[1], dtype=torch.float64)])
    w = s["predictor.cif_conv1d.weight"]
    hidden = torch.stack([s["predictor.cif_conv1d.bias"] + sum(w[:, :, tap] @ padded[t + tap] for tap in range(3))
                          for t in range(encoded.shape[0])])
    return torch.sigmoid(_linear(s, "predictor.cif_output.", torch.relu(hidden)))[:, 0]


def _decoder_ff(s: S, p: str, x: torch.Tensor) -> torch.Tensor:
    hidden = _norm(s, p + "norm.", torch.relu(_linear(s, p + "w_1.", x)), PARAFORMER_EPS)
    return hidden @ s[p + "w_2.weight"].T


def paraformer_decoder(state: S, encoded: torch.Tensor, acoustic: torch.Tensor, heads: int) -> torch.Tensor:
    """Encoder rows [L, 512] and acoustic embeddings [N, 512], all valid, into logits [N, V]."""
    s = _s(state)
    memory, x = encoded.double(), acoustic.double()
    tokens = torch.ones(x.shape[0], dtype=torch.float64)
    frames = torch.ones(memory.shape[0], dtype=torch.float64)
    width = x.shape[1]
    k = 0
    while f"decoder.decoders.{k}.norm1.weight" in s:
        p = f"decoder.decoders.{k}."
        t = _decoder_ff(s, p + "feed_forward.", _norm(s, p + "norm1.", x, PARAFORMER_EPS))
        x = x + _memory(s[p + "self_attn.fsmn_block.weight"], _norm(s, p + "norm2.", t, PARAFORMER_EPS), tokens)
        kv = _linear(s, p + "src_attn.linear_k_v.", memory)
        q = _linear(s, p + "src_attn.linear_q.", _norm(s, p + "norm3.", x, PARAFORMER_EPS))
        x = x + _linear(s, p + "src_attn.linear_out.", _heads(q, kv[:, :width], kv[:, width:], frames, heads))
        k += 1
    x = _decoder_ff(s, "decoder.decoders3.0.feed_forward.", _norm(s, "decoder.decoders3.0.norm1.", x, PARAFORMER_EPS))
    return _linear(s, "decoder.output_layer.", _norm(s, "decoder.after_norm.", x, PARAFORMER_EPS))


# SenseVoice -----------------------------------------------------------------------------

SENSEVOICE_EPS = 1e-5


def sensevoice_logits(state: S, features: torch.Tensor, language: int, textnorm: int, heads: int) -> torch.Tensor:
    """[T, 560] into [T + 4, V]: the language, event, emotion and text-norm queries first."""
    s = _s(state)
    queries = s["embed.weight"][[language, 1, 2, textnorm]]
    x = torch.cat([queries, features.double()])
    return _linear(s, "ctc.ctc_lo.", sanm_encoder(s, x, x.shape[0], heads, SENSEVOICE_EPS, ["tp"]))
