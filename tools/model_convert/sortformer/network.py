"""The Sortformer network: the FastConformer encoder, a projection to the Transformer's width,
a post-LN Transformer encoder without positions of its own, and a sigmoid head of one
probability per speaker slot and frame.

One module answers both diarizers, so that one saved file serves every folder made from a
checkpoint: called with a chunk, its FIFO and its speaker cache, it runs the streaming step
(the chunk's subsampled frames are computed and returned, and the cache, FIFO and chunk
frames go through the layers as one sequence, whose length the three lengths decide);
called with a window of mel frames, it runs the full-context model over it."""
from __future__ import annotations

from typing import Dict, Optional

import torch
from torch import Tensor, nn

from model_convert.nemo.fastconformer import Encoder, build_encoder
from model_convert.nemo.transformer import LAYER_NORM_EPS, MultiHeadAttention, PositionWiseFF, key_mask
from model_convert.sortformer.config import SortformerSettings
from model_convert.sortformer.presets import SPEAKERS
from model_convert.weights import Weights


class TransformerBlock(nn.Module):
    """Post-LN: the normalisations follow each residual sum."""

    def __init__(self, hidden: int, inner: int, heads: int) -> None:
        super().__init__()
        self.first_sub_layer = MultiHeadAttention(hidden, heads)
        self.layer_norm_1 = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)
        self.second_sub_layer = PositionWiseFF(hidden, inner)
        self.layer_norm_2 = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)

    def forward(self, x: Tensor, mask: Optional[Tensor]) -> Tensor:
        h = self.layer_norm_1(x + self.first_sub_layer(x, x, mask))
        return self.layer_norm_2(h + self.second_sub_layer(h))

    def load(self, weights: Weights, prefix: str) -> None:
        self.first_sub_layer.load(weights, prefix + "first_sub_layer.")
        self.second_sub_layer.load(weights, prefix + "second_sub_layer.")
        weights.load_into(self.layer_norm_1, prefix + "layer_norm_1.")
        weights.load_into(self.layer_norm_2, prefix + "layer_norm_2.")


class Sortformer(nn.Module):
    def __init__(self, encoder: Encoder, settings: SortformerSettings) -> None:
        super().__init__()
        self.encoder = encoder
        self.encoder_proj = nn.Linear(settings.encoder.d_model, settings.hidden) if settings.projected \
            else nn.Identity()
        self.transformer = nn.ModuleList([TransformerBlock(settings.hidden, settings.inner, settings.heads)
                                          for _ in range(settings.layers)])
        self.first_hidden_to_hidden = nn.Linear(settings.hidden, settings.hidden)
        self.single_hidden_to_spks = nn.Linear(settings.hidden, SPEAKERS)

    @torch.jit.export
    def prepare_constants(self) -> None:
        self.encoder.prepare_constants()

    def speaker_probabilities(self, x: Tensor, length: Tensor) -> Tensor:
        """Subsampled frames x [1, time, d_model] of which `length` [1] are valid, to the
        probabilities [1, time, speakers]."""
        h = self.encoder_proj(self.encoder.run_layers(x, length))
        mask: Optional[Tensor] = None
        if bool((length < h.size(1)).any()):
            mask = key_mask(torch.arange(h.size(1)).unsqueeze(0) < length.unsqueeze(1))
        for block in self.transformer:
            h = block(h, mask)
        return torch.sigmoid(self.single_hidden_to_spks(torch.relu(self.first_hidden_to_hidden(torch.relu(h)))))

    def streaming_step(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        chunk = inputs["chunk"].float()
        spkcache = inputs["spkcache"].float()
        fifo = inputs["fifo"].float()
        frames = int(torch.clamp(inputs["chunk_lengths"].reshape(-1)[0], 0, chunk.size(1)))
        cached = int(torch.clamp(inputs["spkcache_lengths"].reshape(-1)[0], 0, spkcache.size(1)))
        queued = int(torch.clamp(inputs["fifo_lengths"].reshape(-1)[0], 0, fifo.size(1)))
        embeddings, encoded = self.encoder.pre_encode(chunk.transpose(1, 2),
                                                      torch.full([1], frames, dtype=torch.long))
        embeddings = embeddings[:, :int(encoded[0])]
        # Cache, FIFO and chunk, in this order and without padding: the diarizer reads the
        # predictions of each by these lengths.
        rows = torch.cat([spkcache[:, :cached], fifo[:, :queued], embeddings], dim=1)
        if rows.size(1) == 0:
            predictions = torch.zeros(1, 0, self.single_hidden_to_spks.out_features)
        else:
            predictions = self.speaker_probabilities(rows, torch.full([1], rows.size(1), dtype=torch.long))
        return {"speaker_preds_out": predictions, "chunk_pre_encoder_embs_out": embeddings.contiguous(),
                "chunk_pre_encoder_lengths_out": encoded.int()}

    def full_context(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = inputs["mel"].float()
        frames = torch.clamp(inputs["mel_length"].long().reshape(-1), 0, mel.size(2))
        x, length = self.encoder.pre_encode(mel, frames)
        # Every output frame, those past the valid ones included: the diarizer reads the
        # window's whole output and ignores them.
        return {"speaker_preds": self.speaker_probabilities(x, length)}

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        # TorchScript reads no module globals: the feature names are spelled out here; the
        # tests hold them to the contract.
        if "mel" in inputs:
            return self.full_context(inputs)
        return self.streaming_step(inputs)


def build_network(settings: SortformerSettings, weights: Weights, window_frames: int) -> Sortformer:
    """`window_frames`: the longest sequence of subsampled frames any folder hands the layers."""
    network = Sortformer(build_encoder(settings.encoder, weights, window_frames), settings).eval()
    if settings.projected:
        weights.load_into(network.encoder_proj, "sortformer_modules.encoder_proj.")
    for index, block in enumerate(network.transformer):
        block.load(weights, f"transformer_encoder.layers.{index}.")
    weights.load_into(network.first_hidden_to_hidden, "sortformer_modules.first_hidden_to_hidden.")
    weights.load_into(network.single_hidden_to_spks, "sortformer_modules.single_hidden_to_spks.")
    return network
