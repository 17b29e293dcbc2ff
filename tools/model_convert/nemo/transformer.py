"""The pieces of NVIDIA's Transformer stacks the families share: multi-head attention over
query, key and value projections (a diarizer's encoder attends over its own frames, a
recognizer's decoder over its tokens and over the audio), the position-wise feed-forward
block and the additive key mask. Named as the checkpoints name them."""
from __future__ import annotations

import math
from typing import Optional

import torch
from torch import Tensor, nn

from model_convert.weights import Weights

LAYER_NORM_EPS = 1e-5


class MultiHeadAttention(nn.Module):
    def __init__(self, hidden: int, heads: int) -> None:
        super().__init__()
        self.heads = heads
        self.d_head = hidden // heads
        self.scale = 1.0 / math.sqrt(self.d_head)
        self.query_net = nn.Linear(hidden, hidden)
        self.key_net = nn.Linear(hidden, hidden)
        self.value_net = nn.Linear(hidden, hidden)
        self.out_projection = nn.Linear(hidden, hidden)

    def split(self, x: Tensor) -> Tensor:
        """[batch, time, hidden] into [batch, heads, time, d_head]."""
        return x.reshape(x.size(0), x.size(1), self.heads, self.d_head).transpose(1, 2)

    def attend(self, q: Tensor, k: Tensor, v: Tensor, mask: Optional[Tensor]) -> Tensor:
        """Split queries, keys and values; `mask` is added to the scores (see key_mask)."""
        scores = torch.matmul(q * self.scale, k.transpose(-2, -1))
        if mask is not None:
            scores = scores + mask
        context = torch.matmul(torch.softmax(scores, dim=-1), v).transpose(1, 2)
        return self.out_projection(context.reshape(context.size(0), context.size(1), self.heads * self.d_head))

    def forward(self, queries: Tensor, keys: Tensor, mask: Optional[Tensor]) -> Tensor:
        return self.attend(self.split(self.query_net(queries)), self.split(self.key_net(keys)),
                           self.split(self.value_net(keys)), mask)

    def load(self, weights: Weights, prefix: str) -> None:
        for name in ("query_net", "key_net", "value_net", "out_projection"):
            weights.load_into(getattr(self, name), prefix + name + ".")


class PositionWiseFF(nn.Module):
    def __init__(self, hidden: int, inner: int) -> None:
        super().__init__()
        self.dense_in = nn.Linear(hidden, inner)
        self.dense_out = nn.Linear(inner, hidden)

    def forward(self, x: Tensor) -> Tensor:
        return self.dense_out(torch.relu(self.dense_in(x)))

    def load(self, weights: Weights, prefix: str) -> None:
        weights.load_into(self.dense_in, prefix + "dense_in.")
        weights.load_into(self.dense_out, prefix + "dense_out.")


def additive_mask(allowed: Tensor) -> Tensor:
    """Which scores may be attended (bool) as what is added to them: 0, or -10000 where not,
    far enough below any real score that its weight is zero in float32."""
    return (~allowed).to(torch.float32) * -10000.0


def key_mask(valid: Tensor) -> Tensor:
    """valid [batch, keys] (bool) as the additive mask [batch, 1, 1, keys] of the scores.
    Query rows are never masked."""
    return additive_mask(valid).unsqueeze(1).unsqueeze(1)
