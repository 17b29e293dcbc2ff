"""The publisher's Sortformer computations, re-written from the data sheet on the raw state
dict, independently of the converter: the network (FastConformer, projection, post-LN
Transformer with a -10000 key mask and q·kᵀ/sqrt(d_head) scores, sigmoid head), its
streaming step over [cache, FIFO, chunk] and full-context forward, and the publisher's
streaming loop: the whole recording's features cut into chunks whose contexts shrink at the
edges (left min(8·LC, start), right min(8·RC, rest)), each chunk's core frames appended to
the FIFO, the FIFO's overflow moved into the speaker cache."""
from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

import numpy as np
import torch

import reference
from transformer_reference import attention, layer_norm, linear

Tensors = Dict[str, torch.Tensor]
SUBSAMPLING = 8


def transformer_encoder(w: Tensors, x: torch.Tensor, valid: torch.Tensor, layers: int, heads: int) -> torch.Tensor:
    for layer in range(layers):
        pre = f"transformer_encoder.layers.{layer}."
        h = layer_norm(w, pre + "layer_norm_1", x + attention(w, pre + "first_sub_layer", x, x, valid, heads))
        inner = linear(w, pre + "second_sub_layer.dense_out",
                       torch.relu(linear(w, pre + "second_sub_layer.dense_in", h)))
        x = layer_norm(w, pre + "layer_norm_2", h + inner)
    return x


@dataclass
class Network:
    weights: Tensors
    layers: int
    tf_layers: int
    heads: int = 8
    tf_heads: int = 8

    def probabilities(self, x: torch.Tensor, valid: torch.Tensor) -> torch.Tensor:
        """Subsampled frames [T, 512] -> speaker probabilities [T, 4]."""
        w = self.weights
        h = reference.conformer(w, x, valid, self.layers, self.heads)
        h = linear(w, "sortformer_modules.encoder_proj", h)
        h = transformer_encoder(w, h, valid, self.tf_layers, self.tf_heads)
        hidden = linear(w, "sortformer_modules.first_hidden_to_hidden", torch.relu(h))
        return torch.sigmoid(linear(w, "sortformer_modules.single_hidden_to_spks", torch.relu(hidden)))

    def step(self, chunk: torch.Tensor, spkcache: torch.Tensor, fifo: torch.Tensor
             ) -> Tuple[torch.Tensor, torch.Tensor]:
        """One streaming step: chunk [T_c, 128] (time-major, no padding), the cache [s, 512]
        and FIFO [f, 512] -> predictions [s + f + ℓ, 4] and the chunk's frames [ℓ, 512]."""
        embeddings, length = reference.pre_encode(self.weights, chunk.t(), chunk.shape[0])
        embeddings = embeddings[:length]
        rows = torch.cat([spkcache, fifo, embeddings])
        return self.probabilities(rows, torch.ones(rows.shape[0], dtype=torch.bool)), embeddings

    def full_context(self, mel: torch.Tensor, mel_length: int) -> torch.Tensor:
        """mel [128, T] of which `mel_length` frames are valid, cut to them as the publisher's
        forward does -> probabilities [ceil(mel_length / 8), 4]."""
        x, length = reference.pre_encode(self.weights, mel[:, :mel_length], mel_length)
        return self.probabilities(x, torch.arange(x.shape[0]) < length)


def features(samples: np.ndarray, fb: Optional[np.ndarray] = None) -> torch.Tensor:
    """The publisher's front end for the streaming releases: 128 bands, no normalisation,
    samples // 160 valid frames. -> [frames, 128], time-major."""
    mel, count = reference.front_end(samples, len(samples), fb=fb, normalize=False)
    return torch.from_numpy(mel[:, :count].T.astype(np.float32)).contiguous()


@dataclass
class Geometry:
    chunk_len: int
    left_context: int
    right_context: int
    fifo_len: int
    spkcache_len: int
    update_period: int


@dataclass
class State:
    spkcache: torch.Tensor = field(default_factory=lambda: torch.zeros(0, 512))
    fifo: torch.Tensor = field(default_factory=lambda: torch.zeros(0, 512))


def streaming_run(network: Network, feats: torch.Tensor, geometry: Geometry) -> torch.Tensor:
    """The publisher's loop over the whole recording's features [T, 128]: the speaker
    probabilities [ceil(T / 8), 4] of every chunk core, in order. The speaker cache must not
    outgrow its capacity (its compression is not written here): the recordings are short."""
    total = feats.shape[0]
    core, lc, rc = (geometry.chunk_len * SUBSAMPLING, geometry.left_context * SUBSAMPLING,
                    geometry.right_context * SUBSAMPLING)
    state = State()
    confirmed: List[torch.Tensor] = []
    start = 0
    while start < total:
        end = min(start + core, total)
        left = min(lc, start)
        right = min(rc, total - end)
        chunk = feats[start - left:end + right]
        predictions, embeddings = network.step(chunk, state.spkcache, state.fifo)
        left_frames = round(left / SUBSAMPLING)
        right_frames = math.ceil(right / SUBSAMPLING)
        s, f = state.spkcache.shape[0], state.fifo.shape[0]
        kept = embeddings[left_frames:embeddings.shape[0] - right_frames]
        confirmed.append(predictions[s + f + left_frames:s + f + left_frames + kept.shape[0]])
        state.fifo = torch.cat([state.fifo, kept])
        if state.fifo.shape[0] > geometry.fifo_len:
            popped = min(state.fifo.shape[0], max(geometry.update_period, state.fifo.shape[0] - geometry.fifo_len))
            state.spkcache = torch.cat([state.spkcache, state.fifo[:popped]])
            state.fifo = state.fifo[popped:]
            if state.spkcache.shape[0] > geometry.spkcache_len:
                raise ValueError("the speaker cache outgrew its capacity: use a shorter recording")
        start = end
    return torch.cat(confirmed) if confirmed else torch.zeros(0, 4)
