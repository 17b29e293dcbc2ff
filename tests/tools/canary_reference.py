"""The publisher's Canary decoder, re-written from the data sheet on the raw state dict,
independently of the converter: token embeddings plus fixed sinusoid positions divided by
sqrt(d), a LayerNorm, pre-LN blocks of causal self-attention, cross-attention over the
encoder's valid frames and a ReLU feed-forward, a final LayerNorm; the output layer."""
from __future__ import annotations

import math
from typing import List

import torch

from transformer_reference import Tensors, attention, layer_norm, linear

EMBEDDING = "transf_decoder._embedding."
DECODER = "transf_decoder._decoder."


def positions(count: int, d: int) -> torch.Tensor:
    pe = torch.zeros(count, d, dtype=torch.float64)
    for p in range(count):
        for i in range(0, d, 2):
            angle = p * math.exp(-i * math.log(10000.0) / d)
            pe[p, i] = math.sin(angle)
            pe[p, i + 1] = math.cos(angle)
    return (pe / math.sqrt(d)).float()


def decoder(w: Tensors, ids: List[int], audio: torch.Tensor, audio_valid: torch.Tensor, layers: int,
            heads: int = 8) -> torch.Tensor:
    """Token ids (all real) and encoder frames [T, d] -> hidden states [len(ids), d]."""
    d = audio.shape[1]
    x = w[EMBEDDING + "token_embedding.weight"][torch.tensor(ids)] + positions(len(ids), d)
    x = layer_norm(w, EMBEDDING + "layer_norm", x)
    own = torch.ones(len(ids), dtype=torch.bool)
    for layer in range(layers):
        pre = f"{DECODER}layers.{layer}."
        h = layer_norm(w, pre + "layer_norm_1", x)
        x = x + attention(w, pre + "first_sub_layer", h, h, own, heads, causal=True)
        x = x + attention(w, pre + "second_sub_layer", layer_norm(w, pre + "layer_norm_2", x), audio, audio_valid,
                          heads)
        h = layer_norm(w, pre + "layer_norm_3", x)
        x = x + linear(w, pre + "third_sub_layer.dense_out", torch.relu(linear(w, pre + "third_sub_layer.dense_in", h)))
    return layer_norm(w, DECODER + "final_layer_norm", x)


def logits(w: Tensors, hidden: torch.Tensor) -> torch.Tensor:
    return linear(w, "log_softmax.mlp.layer0", hidden)
