"""The publisher's Transformer pieces, re-written from the data sheets on the raw state dict,
independently of the converter: multi-head attention over query, key and value projections."""
from __future__ import annotations

from typing import Dict

import torch
import torch.nn.functional as F

Tensors = Dict[str, torch.Tensor]


def layer_norm(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.layer_norm(x, x.shape[-1:], w[prefix + ".weight"], w[prefix + ".bias"], 1e-5)


def linear(w: Tensors, prefix: str, x: torch.Tensor) -> torch.Tensor:
    return F.linear(x, w[prefix + ".weight"], w[prefix + ".bias"])


def attention(w: Tensors, prefix: str, queries: torch.Tensor, keys: torch.Tensor, valid_keys: torch.Tensor,
              heads: int, causal: bool = False) -> torch.Tensor:
    """NeMo's MultiHeadAttention for one sequence: q and k each scaled by d_head^(-1/4), an
    additive -10000 on every blocked key (and, `causal`, on every later position)."""
    d = queries.shape[1]
    d_head = d // heads
    q = linear(w, prefix + ".query_net", queries).reshape(-1, heads, d_head).transpose(0, 1)
    k = linear(w, prefix + ".key_net", keys).reshape(-1, heads, d_head).transpose(0, 1)
    v = linear(w, prefix + ".value_net", keys).reshape(-1, heads, d_head).transpose(0, 1)
    scale = d_head ** -0.25
    scores = (q * scale) @ (k * scale).transpose(1, 2)
    allowed = valid_keys[None, :].expand(queries.shape[0], -1)
    if causal:
        allowed = allowed & torch.ones(queries.shape[0], keys.shape[0], dtype=torch.bool).tril()
    scores = scores + (~allowed).float() * -10000.0
    context = (torch.softmax(scores, dim=-1) @ v).transpose(0, 1).reshape(-1, d)
    return linear(w, prefix + ".out_projection", context)
