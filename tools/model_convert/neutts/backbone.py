"""The language-model backbone (the transformer the publisher's model is built on: grouped-query
attention with rotary positions, gated feed-forward, RMS norms) as the engine's two models:
the prefill, which runs the prompt window and hands over every layer's keys and values, and
the stateful decode step, which extends that cache by one position. The geometry (layers,
key-value heads, head size) is the checkpoint's own; the caches are sized from it."""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Dict, Tuple

import torch
from torch import Tensor, nn

from model_convert.attributes import bind_attributes
from model_convert.contract import NEUTTS

F = NEUTTS.features
WINDOW = 768
CONTEXT = 2048


@dataclass(frozen=True)
class Geometry:
    vocab: int
    hidden: int
    layers: int
    heads: int
    kv_heads: int
    intermediate: int
    eps: float
    theta: float
    tied: bool

    @property
    def head_dim(self) -> int:
        return self.hidden // self.heads

    @property
    def layer_cache_values(self) -> int:
        return self.kv_heads * CONTEXT * self.head_dim


class Layer(nn.Module):
    def __init__(self, g: Geometry) -> None:
        super().__init__()
        kv = g.kv_heads * g.head_dim
        self.input_norm = nn.Parameter(torch.ones(g.hidden))
        self.q = nn.Linear(g.hidden, g.hidden)
        self.k = nn.Linear(g.hidden, kv)
        self.v = nn.Linear(g.hidden, kv)
        self.o = nn.Linear(g.hidden, g.hidden, bias=False)
        self.post_norm = nn.Parameter(torch.ones(g.hidden))
        self.gate = nn.Linear(g.hidden, g.intermediate, bias=False)
        self.up = nn.Linear(g.hidden, g.intermediate, bias=False)
        self.down = nn.Linear(g.intermediate, g.hidden, bias=False)
        self.eps = g.eps

    def rms(self, x: Tensor, weight: Tensor) -> Tensor:
        return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + self.eps) * weight

    def projections(self, x: Tensor) -> Tuple[Tensor, Tensor, Tensor]:
        """Queries, keys and values of the normed input, flat per position."""
        h = self.rms(x, self.input_norm)
        return self.q(h), self.k(h), self.v(h)

    def finish(self, x: Tensor, attended: Tensor) -> Tensor:
        """The attention's output added, then the gated feed-forward of its norm."""
        x = x + self.o(attended)
        h = self.rms(x, self.post_norm)
        return x + self.down(torch.nn.functional.silu(self.gate(h)) * self.up(h))


RENAMES = {"input_norm": "input_layernorm.weight", "post_norm": "post_attention_layernorm.weight",
           "q.weight": "self_attn.q_proj.weight", "q.bias": "self_attn.q_proj.bias",
           "k.weight": "self_attn.k_proj.weight", "k.bias": "self_attn.k_proj.bias",
           "v.weight": "self_attn.v_proj.weight", "v.bias": "self_attn.v_proj.bias",
           "o.weight": "self_attn.o_proj.weight", "gate.weight": "mlp.gate_proj.weight",
           "up.weight": "mlp.up_proj.weight", "down.weight": "mlp.down_proj.weight"}


class _Backbone(nn.Module):
    """The weights and the pieces both models share."""

    def __init__(self, g: Geometry) -> None:
        super().__init__()
        self.embed = nn.Parameter(torch.zeros(g.vocab, g.hidden))
        self.layers = nn.ModuleList([Layer(g) for _ in range(g.layers)])
        self.norm = nn.Parameter(torch.ones(g.hidden))
        self.lm_head = nn.Parameter(torch.zeros(g.vocab, g.hidden))
        bind_attributes(self, g, eps="eps", heads="heads", kv_heads="kv_heads", head_dim="head_dim",
                        layer_count="layers", vocab="vocab")
        self.context = CONTEXT
        # TorchScript reads module attributes, not globals.
        bind_attributes(self, F, input_ids="inputIds", input_length="inputLength", position="position",
                        logits_last="logitsLast", key_cache="keyCache", value_cache="valueCache",
                        logits="logits", key_state="keyStatePrefix", value_state="valueStatePrefix")
        half = g.head_dim // 2
        self.register_buffer("inv_freq", 1.0 / (g.theta ** (torch.arange(0, half, dtype=torch.float64) * 2.0
                                                             / g.head_dim)))

    def rms(self, x: Tensor, weight: Tensor) -> Tensor:
        return x * torch.rsqrt(x.pow(2).mean(-1, keepdim=True) + self.eps) * weight

    def rotary(self, positions: Tensor):
        angles = positions.to(torch.float64)[:, None] * self.inv_freq[None, :]
        angles = torch.cat([angles, angles], dim=-1)
        return torch.cos(angles).to(torch.float32), torch.sin(angles).to(torch.float32)

    def rotate(self, x: Tensor, cos: Tensor, sin: Tensor) -> Tensor:
        half = self.head_dim // 2
        turned = torch.cat([-x[..., half:], x[..., :half]], dim=-1)
        return x * cos + turned * sin

    def attend(self, q: Tensor, keys: Tensor, values: Tensor, mask: Tensor) -> Tensor:
        """q [heads, T, d]; keys and values [kv heads, S, d]; mask [T, S] added to the scores."""
        group = self.heads // self.kv_heads
        keys = keys.repeat_interleave(group, dim=0)
        values = values.repeat_interleave(group, dim=0)
        scores = torch.matmul(q, keys.transpose(1, 2)) / math.sqrt(self.head_dim) + mask
        return torch.matmul(torch.softmax(scores, dim=-1), values)


class Prefill(_Backbone):
    """input_ids int32 [1, 768] (the prompt, then anything), input_len int32 [1] into the
    logits after the prompt's last token and every layer's keys (after rotation) and values
    for the whole window, layer-major in caches of 2048 positions."""

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        ids = inputs[self.input_ids].to(torch.int64).reshape(-1).clamp(0, self.vocab - 1)
        length = int(inputs[self.input_length].reshape(-1)[0])
        steps = ids.shape[0]
        cos, sin = self.rotary(torch.arange(steps))
        mask = torch.full([steps, steps], float("-inf")).triu(1)
        x = self.embed[ids]
        key_cache = torch.zeros(self.layer_count, self.kv_heads, self.context, self.head_dim)
        value_cache = torch.zeros(self.layer_count, self.kv_heads, self.context, self.head_dim)
        index = 0
        for layer in self.layers:
            q, k, v = layer.projections(x)
            q = q.reshape(steps, self.heads, self.head_dim).transpose(0, 1)
            k = k.reshape(steps, self.kv_heads, self.head_dim).transpose(0, 1)
            v = v.reshape(steps, self.kv_heads, self.head_dim).transpose(0, 1)
            q = self.rotate(q, cos, sin)
            k = self.rotate(k, cos, sin)
            key_cache[index, :, :steps] = k
            value_cache[index, :, :steps] = v
            x = layer.finish(x, self.attend(q, k, v, mask).transpose(0, 1).reshape(steps, -1))
            index += 1
        last = self.rms(x[max(length, 1) - 1], self.norm)
        logits = torch.matmul(self.lm_head, last).reshape(1, -1)
        return {self.logits_last: logits, self.key_cache: key_cache.reshape(-1), self.value_cache: value_cache.reshape(-1)}


class Decode(_Backbone):
    """One step: input_ids int32 [1, 1] at position cur_len int32 [1]; writes that position's
    keys and values into the half-precision states kv_k_<i> and kv_v_<i> (heads x 2048 x
    head size each) and attends over positions up to it. Returns the next token's logits."""

    def forward(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
        token = inputs[self.input_ids].to(torch.int64).reshape(1).clamp(0, self.vocab - 1)
        position = int(inputs[self.position].reshape(-1)[0])
        cos, sin = self.rotary(torch.tensor([position]))
        mask = torch.zeros(1, position + 1)
        x = self.embed[token]
        index = 0
        for layer in self.layers:
            keys = state[self.key_state + str(index)].view(self.kv_heads, self.context, self.head_dim)
            values = state[self.value_state + str(index)].view(self.kv_heads, self.context, self.head_dim)
            q, k, v = layer.projections(x)
            q = self.rotate(q.reshape(1, self.heads, self.head_dim).transpose(0, 1), cos, sin)
            k = self.rotate(k.reshape(1, self.kv_heads, self.head_dim).transpose(0, 1), cos, sin)
            v = v.reshape(1, self.kv_heads, self.head_dim).transpose(0, 1)
            keys[:, position:position + 1] = k.to(keys.dtype)
            values[:, position:position + 1] = v.to(values.dtype)
            attended = self.attend(q, keys[:, :position + 1].to(torch.float32),
                                   values[:, :position + 1].to(torch.float32), mask)
            x = layer.finish(x, attended.transpose(0, 1).reshape(1, -1))
            index += 1
        logits = torch.matmul(self.rms(x, self.norm), self.lm_head.t())
        return {self.logits: logits}


def build(kind, g: Geometry, weights) -> _Backbone:
    """`kind` (Prefill or Decode) with the checkpoint's weights, every shape checked."""
    model = kind(g).eval()
    with torch.no_grad():
        model.embed.copy_(weights.get("model.embed_tokens.weight", [g.vocab, g.hidden]))
        model.norm.copy_(weights.get("model.norm.weight", [g.hidden]))
        head = "model.embed_tokens.weight" if g.tied else "lm_head.weight"
        model.lm_head.copy_(weights.get(head, [g.vocab, g.hidden]))
        for index, layer in enumerate(model.layers):
            weights.load_into(layer, f"model.layers.{index}.", RENAMES)
    return model
