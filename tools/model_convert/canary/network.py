"""Canary's four stages as the recognizer runs them: the front end over one 15 s window, the
FastConformer encoder with its frames time-major, the pre-LN Transformer decoder over the
whole token buffer, and the output layer of one hidden state. The front end and the encoder
are the ones every NVIDIA family shares; the stages here give them the recognizer's feature
names (spelled out: TorchScript reads no module globals; the tests hold them to the
contract)."""
from __future__ import annotations

import copy
from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.canary.config import DECODER, EMBEDDING, PROJECTION, CanarySettings
from model_convert.nemo.transformer import (LAYER_NORM_EPS, MultiHeadAttention, PositionWiseFF, additive_mask,
                                            key_mask)
from model_convert.weights import Weights


class Preprocessor(nn.Module):
    def __init__(self, preprocessor: nn.Module) -> None:
        super().__init__()
        self.preprocessor = preprocessor

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out = self.preprocessor({"audio_signal": inputs["audio_signal"], "audio_length": inputs["audio_length"]})
        return {"processed": out["mel"], "processed_length": out["mel_length"]}


class AudioEncoder(nn.Module):
    def __init__(self, encoder: nn.Module) -> None:
        super().__init__()
        self.encoder = encoder

    @torch.jit.export
    def prepare_constants(self) -> None:
        self.encoder.prepare_constants()

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out = self.encoder({"mel": inputs["features"], "mel_length": inputs["features_length"]})
        return {"encoder": out["encoder"].transpose(1, 2).contiguous(), "encoder_length": out["encoder_length"]}


class DecoderBlock(nn.Module):
    """Pre-LN: each sub-layer sees its input normalised and adds its output to it."""

    def __init__(self, hidden: int, inner: int, heads: int) -> None:
        super().__init__()
        self.layer_norm_1 = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)
        self.first_sub_layer = MultiHeadAttention(hidden, heads)
        self.layer_norm_2 = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)
        self.second_sub_layer = MultiHeadAttention(hidden, heads)
        self.layer_norm_3 = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)
        self.third_sub_layer = PositionWiseFF(hidden, inner)

    def forward(self, x: Tensor, own_mask: Tensor, audio: Tensor, audio_mask: Tensor) -> Tensor:
        h = self.layer_norm_1(x)
        x = x + self.first_sub_layer(h, h, own_mask)
        x = x + self.second_sub_layer(self.layer_norm_2(x), audio, audio_mask)
        return x + self.third_sub_layer(self.layer_norm_3(x))

    def load(self, weights: Weights, prefix: str) -> None:
        for name in ("layer_norm_1", "layer_norm_2", "layer_norm_3"):
            weights.load_into(getattr(self, name), prefix + name + ".")
        for name in ("first_sub_layer", "second_sub_layer", "third_sub_layer"):
            getattr(self, name).load(weights, prefix + name + ".")


class Decoder(nn.Module):
    """Token buffer [1, L] and the encoder frames to the hidden state of every position
    [1, L, hidden]. Attention is causal, so a position depends on those before it alone: the
    positions after the last filled one (which the recognizer never reads) are not computed,
    and come out zero."""

    def __init__(self, settings: CanarySettings) -> None:
        super().__init__()
        hidden = settings.encoder.d_model
        self.token_embedding = nn.Embedding(settings.vocab_size, hidden)
        self.register_buffer("pos_enc", torch.zeros(settings.positions, hidden))
        self.layer_norm = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)
        self.layers = nn.ModuleList([DecoderBlock(hidden, settings.inner, settings.heads)
                                     for _ in range(settings.decoder_layers)])
        self.final_layer_norm = nn.LayerNorm(hidden, eps=LAYER_NORM_EPS)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        ids = inputs["input_ids"].long()
        filled = inputs["decoder_mask"].float() > 0.5
        audio = inputs["encoder_embeddings"].float()
        audio_mask = key_mask(inputs["encoder_mask"].float() > 0.5)
        buffer = ids.size(1)
        marked = torch.nonzero(filled[0])
        count = int(marked[-1, 0]) + 1 if marked.size(0) > 0 else 1
        x = self.token_embedding(ids[:, :count].clamp(0, self.token_embedding.num_embeddings - 1))
        x = self.layer_norm(x + self.pos_enc[:count].unsqueeze(0))
        # A position sees the filled positions up to itself.
        later = torch.ones(count, count, dtype=torch.bool).triu(1)
        own_mask = additive_mask(~later.unsqueeze(0) & filled[:, :count].unsqueeze(1)).unsqueeze(1)
        for layer in self.layers:
            x = layer(x, own_mask, audio, audio_mask)
        x = self.final_layer_norm(x)
        return {"decoder": nn.functional.pad(x, [0, 0, 0, buffer - count])}


class Projection(nn.Module):
    def __init__(self, hidden: int, vocab_size: int) -> None:
        super().__init__()
        self.layer0 = nn.Linear(hidden, vocab_size)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        # Raw scores: the recognizer takes their largest, which the log-softmax keeps.
        return {"logits": self.layer0(inputs["hidden"].float())}


def build_decoder(settings: CanarySettings, weights: Weights) -> Decoder:
    decoder = Decoder(settings).eval()
    weights.load_into(decoder.token_embedding, EMBEDDING + "token_embedding.")
    weights.load_into(decoder.layer_norm, EMBEDDING + "layer_norm.")
    with torch.no_grad():
        decoder.pos_enc.copy_(weights.get(EMBEDDING + "position_embedding.pos_enc", decoder.pos_enc.shape))
    for index, layer in enumerate(decoder.layers):
        layer.load(weights, DECODER + f"layers.{index}.")
    weights.load_into(decoder.final_layer_norm, DECODER + "final_layer_norm.")
    return decoder


def build_projection(settings: CanarySettings, weights: Weights) -> Projection:
    projection = Projection(settings.encoder.d_model, settings.vocab_size).eval()
    weights.load_into(projection.layer0, PROJECTION)
    return projection


def quantize_decoder(decoder: Decoder) -> Decoder:
    """A copy with int8 weights in every linear layer, activations quantized on the fly."""
    target = copy.deepcopy(decoder)
    torch.quantization.quantize_dynamic(target, {nn.Linear}, dtype=torch.qint8, inplace=True)
    return target
