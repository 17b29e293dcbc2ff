"""The ALBERT phoneme encoder (one shared layer applied again and again) under the key names
the publishers' checkpoints carry, with the projection to the predictor's width after it."""
from __future__ import annotations

from dataclasses import dataclass

import torch
from torch import nn
from torch.nn import functional

from model_convert.synthesis.layers import Linear, take
from model_convert.weights import Weights

_LAYER = "encoder.albert_layer_groups.0.albert_layers.0."


@dataclass(frozen=True)
class AlbertShape:
    vocabulary: int
    embedding: int
    hidden: int
    heads: int
    intermediate: int
    positions: int
    layers: int


class Albert(nn.Module):
    """ids [1, T] with their attention mask [1, T] (1 for a real id) into [1, T, hidden]."""

    def __init__(self, weights: Weights, prefix: str, shape: AlbertShape) -> None:
        super().__init__()
        e, h, f = shape.embedding, shape.hidden, shape.intermediate
        self.register_buffer("word", take(weights, prefix + "embeddings.word_embeddings.weight", [shape.vocabulary, e]))
        self.register_buffer("position", take(weights, prefix + "embeddings.position_embeddings.weight",
                                              [shape.positions, e]))
        token_types = prefix + "embeddings.token_type_embeddings.weight"
        self.register_buffer("token_type", take(weights, token_types, [weights.shape(token_types)[0], e])[0].clone())
        self.register_buffer("embedding_norm_weight", take(weights, prefix + "embeddings.LayerNorm.weight", [e]))
        self.register_buffer("embedding_norm_bias", take(weights, prefix + "embeddings.LayerNorm.bias", [e]))
        self.mapping = Linear(weights, prefix + "encoder.embedding_hidden_mapping_in.", h, e)
        layer = prefix + _LAYER
        self.query = Linear(weights, layer + "attention.query.", h, h)
        self.key = Linear(weights, layer + "attention.key.", h, h)
        self.value = Linear(weights, layer + "attention.value.", h, h)
        self.dense = Linear(weights, layer + "attention.dense.", h, h)
        self.register_buffer("attention_norm_weight", take(weights, layer + "attention.LayerNorm.weight", [h]))
        self.register_buffer("attention_norm_bias", take(weights, layer + "attention.LayerNorm.bias", [h]))
        self.ffn = Linear(weights, layer + "ffn.", f, h)
        self.ffn_output = Linear(weights, layer + "ffn_output.", h, f)
        self.register_buffer("output_norm_weight", take(weights, layer + "full_layer_layer_norm.weight", [h]))
        self.register_buffer("output_norm_bias", take(weights, layer + "full_layer_layer_norm.bias", [h]))
        self.hidden = h
        self.embedding = e
        self.heads = shape.heads
        self.head_width = h // shape.heads
        self.layers = shape.layers
        self.lowest = float(torch.finfo(torch.float32).min)

    def forward(self, ids: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        ids = ids.to(torch.int64)
        tokens = ids.shape[1]
        x = self.word[ids[0]] + self.position[:tokens] + self.token_type
        x = functional.layer_norm(x, [self.embedding], self.embedding_norm_weight, self.embedding_norm_bias,
                                  1e-12)
        x = self.mapping(x)
        # Keys of padded positions get the most negative score, as the publishers' mask does.
        blocked = (1.0 - mask.to(torch.float32)[0]) * self.lowest
        for _ in range(self.layers):
            x = self.layer(x, blocked)
        return x.unsqueeze(0)

    def split(self, x: torch.Tensor) -> torch.Tensor:
        return x.reshape(x.shape[0], self.heads, self.head_width).transpose(0, 1)

    def layer(self, x: torch.Tensor, blocked: torch.Tensor) -> torch.Tensor:
        q = self.split(self.query(x))
        k = self.split(self.key(x))
        v = self.split(self.value(x))
        scores = torch.matmul(q, k.transpose(1, 2)) / (self.head_width ** 0.5) + blocked
        context = torch.matmul(torch.softmax(scores, dim=-1), v).transpose(0, 1).reshape(x.shape[0], self.hidden)
        attended = functional.layer_norm(x + self.dense(context), [self.hidden], self.attention_norm_weight,
                                         self.attention_norm_bias, 1e-12)
        inner = functional.gelu(self.ffn(attended), approximate="tanh")
        return functional.layer_norm(attended + self.ffn_output(inner), [self.hidden], self.output_norm_weight,
                                     self.output_norm_bias, 1e-12)
