"""Writes the offline Parakeet Unified and the Canary model folders at their real shapes with
random weights, in the layouts the recognizers load:

- unified: the full-context FastConformer encoder (24 layers of 1024, 8x subsampling, 15 s
  windows of 1501 mel frames), the 2-layer LSTM prediction network of 640 and the one-step
  joint that picks the token;
- canary: a log-mel preprocessor over 240000 samples, the FastConformer encoder (32 layers of
  1024, 188 frames), the transformer decoder (8 layers of 1024 over a 128-token buffer, with
  cross-attention) and the projection to 16384 tokens.

    write_unified_models.py <folder> <unified|canary> [layers]

`layers` replaces the encoders' and the decoder's depth (the tensors the recognizers exchange
keep their shapes), for a smoke run of the writer.
"""
from __future__ import annotations

import json
import math
import os
import sys
from typing import Dict, List, Optional

import torch
from torch import Tensor, nn

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "streaming"))
from write_streaming_models import Decoder, FeedForward, Joint, Subsampling, feature, vocabulary, write  # noqa: E402

SEED = 23


class ConformerLayer(nn.Module):
    """A full-context conformer layer: feed-forward halves around self-attention and a
    depthwise convolution."""

    def __init__(self, width: int, heads: int, kernel: int):
        super().__init__()
        self.ff1 = FeedForward(width)
        self.attention_norm = nn.LayerNorm(width)
        self.attention = nn.MultiheadAttention(width, heads, batch_first=True)
        self.conv_norm = nn.LayerNorm(width)
        self.pointwise1 = nn.Conv1d(width, 2 * width, 1)
        self.depthwise = nn.Conv1d(width, width, kernel, groups=width, padding=kernel // 2)
        self.pointwise2 = nn.Conv1d(width, width, 1)
        self.ff2 = FeedForward(width)
        self.out_norm = nn.LayerNorm(width)

    def forward(self, x: Tensor) -> Tensor:
        x = x + 0.5 * self.ff1(x)
        y = self.attention_norm(x)
        x = x + self.attention(y, y, y, need_weights=False)[0]
        y = self.conv_norm(x).transpose(1, 2)
        y = torch.nn.functional.glu(self.pointwise1(y), dim=1)
        y = self.pointwise2(torch.nn.functional.silu(self.depthwise(y)))
        x = x + y.transpose(1, 2)
        return self.out_norm(x + 0.5 * self.ff2(x))


class FullEncoder(nn.Module):
    def __init__(self, names: Dict[str, str], layers: int, width: int, channels_first: bool):
        super().__init__()
        self.names = names
        self.channels_first = channels_first
        self.subsampling = Subsampling(128, width)
        self.layers = nn.ModuleList([ConformerLayer(width, 8, 9) for _ in range(layers)])

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        x = self.subsampling(inputs[self.names["mel"]])
        for layer in self.layers:
            x = layer(x)
        frames = torch.full([1], x.size(1), dtype=torch.int32)
        valid = torch.minimum((inputs[self.names["length"]] + 7) // 8, frames).int()
        return {"encoder": x.transpose(1, 2) if self.channels_first else x, "encoder_length": valid}


class UnifiedJoint(Joint):
    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        e = self.encoder_projection(inputs["encoder_step"].transpose(1, 2))
        d = self.decoder_projection(inputs["decoder_step"].transpose(1, 2))
        probabilities = torch.softmax(self.out(torch.relu(e + d)).reshape(-1), dim=0)
        best = torch.argmax(probabilities)
        return {"token_id": best.int().reshape(1), "token_prob": probabilities[best].reshape(1)}


class Preprocessor(nn.Module):
    """Framing, power spectrum and a fixed band matrix: the work of a log-mel front end."""

    def __init__(self):
        super().__init__()
        self.register_buffer("window", torch.hann_window(400))
        self.register_buffer("bands", torch.rand(257, 128) / 16)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        audio = torch.nn.functional.pad(inputs["audio_signal"], (200, 200))
        frames = audio.unfold(1, 400, 160)[:, :1501] * self.window
        power = torch.fft.rfft(frames, n=512).abs() ** 2
        mel = torch.log(power @ self.bands + 1e-6).transpose(1, 2)
        return {"processed": mel, "processed_length": (inputs["audio_length"] // 160 + 1).int()}


class DecoderLayer(nn.Module):
    def __init__(self, width: int, heads: int):
        super().__init__()
        self.self_norm = nn.LayerNorm(width)
        self.self_attention = nn.MultiheadAttention(width, heads, batch_first=True)
        self.cross_norm = nn.LayerNorm(width)
        self.cross_attention = nn.MultiheadAttention(width, heads, batch_first=True)
        self.ff = FeedForward(width)

    def forward(self, x: Tensor, causal: Tensor, memory: Tensor, memory_padding: Tensor) -> Tensor:
        y = self.self_norm(x)
        x = x + self.self_attention(y, y, y, attn_mask=causal, need_weights=False)[0]
        y = self.cross_norm(x)
        x = x + self.cross_attention(y, memory, memory, key_padding_mask=memory_padding, need_weights=False)[0]
        return x + self.ff(x)


class TransformerDecoder(nn.Module):
    def __init__(self, layers: int, width: int, buffer: int, tokens: int):
        super().__init__()
        self.embedding = nn.Embedding(tokens, width)
        self.position = nn.Parameter(torch.randn(1, buffer, width) * 0.02)
        self.layers = nn.ModuleList([DecoderLayer(width, 8) for _ in range(layers)])
        self.norm = nn.LayerNorm(width)
        self.register_buffer("causal", torch.triu(torch.full((buffer, buffer), float("-inf")), diagonal=1))

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        x = self.embedding(inputs["input_ids"].long()) + self.position
        x = x * inputs["decoder_mask"].unsqueeze(2)
        memory = inputs["encoder_embeddings"]
        padding = inputs["encoder_mask"] < 0.5
        for layer in self.layers:
            x = layer(x, self.causal, memory, padding)
        return {"decoder": self.norm(x)}


class Projection(nn.Module):
    def __init__(self, width: int, tokens: int):
        super().__init__()
        self.out = nn.Linear(width, tokens)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        return {"logits": self.out(inputs["hidden"])}


def write_unified(folder: str, layers: Optional[int]) -> None:
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary(1024), out)
    write(os.path.join(folder, "parakeet_unified_encoder_int8.mlmodelc"),
          FullEncoder({"mel": "mel", "length": "mel_length"}, layers or 24, 1024, True),
          [feature("mel", "float32", [1, 128, 1501]), feature("mel_length", "int32", [1])],
          [feature("encoder", "float32", [1, 1024, 188]), feature("encoder_length", "int32", [1])])
    write(os.path.join(folder, "parakeet_unified_decoder.mlmodelc"),
          Decoder({"token": "targets", "out": "decoder"}, 1025, 640, 2),
          [feature("targets", "int32", [1, 1]), feature("target_length", "int32", [1]),
           feature("h_in", "float32", [2, 1, 640]), feature("c_in", "float32", [2, 1, 640])],
          [feature("decoder", "float32", [1, 640, 1]), feature("h_out", "float32", [2, 1, 640]),
           feature("c_out", "float32", [2, 1, 640])])
    write(os.path.join(folder, "parakeet_unified_joint_decision_single_step.mlmodelc"),
          UnifiedJoint({"encoder": "encoder_step", "decoder": "decoder_step"}, 1024, 640, 1025, 1024),
          [feature("encoder_step", "float32", [1, 1024, 1]), feature("decoder_step", "float32", [1, 640, 1])],
          [feature("token_id", "int32", [1]), feature("token_prob", "float32", [1])])


def write_canary(folder: str, layers: Optional[int]) -> None:
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocabulary(16384), out)
    write(os.path.join(folder, "Preprocessor.mlmodelc"), Preprocessor(),
          [feature("audio_signal", "float32", [1, 240000]), feature("audio_length", "int32", [1])],
          [feature("processed", "float32", [1, 128, 1501]), feature("processed_length", "int32", [1])])
    write(os.path.join(folder, "EncoderInt8.mlmodelc"),
          FullEncoder({"mel": "features", "length": "features_length"}, layers or 32, 1024, False),
          [feature("features", "float32", [1, 128, 1501]), feature("features_length", "int32", [1])],
          [feature("encoder", "float32", [1, 188, 1024]), feature("encoder_length", "int32", [1])])
    write(os.path.join(folder, "DecoderInt8.mlmodelc"), TransformerDecoder(layers or 8, 1024, 128, 16384),
          [feature("input_ids", "int32", [1, 128]), feature("decoder_mask", "float32", [1, 128]),
           feature("encoder_embeddings", "float32", [1, 188, 1024]), feature("encoder_mask", "float32", [1, 188])],
          [feature("decoder", "float32", [1, 128, 1024])])
    write(os.path.join(folder, "Projection.mlmodelc"), Projection(1024, 16384),
          [feature("hidden", "float32", [1, 1024])], [feature("logits", "float32", [1, 16384])])


def main() -> int:
    folder, kind = sys.argv[1], sys.argv[2]
    layers = int(sys.argv[3]) if len(sys.argv) > 3 else None
    torch.manual_seed(SEED)
    os.makedirs(folder, exist_ok=True)
    with torch.no_grad():
        (write_unified if kind == "unified" else write_canary)(folder, layers)
    return 0


if __name__ == "__main__":
    sys.exit(main())
