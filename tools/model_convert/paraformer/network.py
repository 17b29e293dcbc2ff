"""Paraformer's networks in our four stages: the SAN-M encoder (rows at or past the valid
length zeroed, so that the CIF convolution reads zeros there as in the publisher's
single-recording run), the CIF weight predictor (convolution, ReLU, one output, sigmoid; the
tail and the firing are the application's), and the SAN-M decoder over the acoustic
embeddings. Layer norms use FunASR's epsilon 1e-12."""
from __future__ import annotations

from typing import Any, Dict

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.funasr.files import expect, section
from model_convert.funasr.sanm import Memory, SanmEncoder, attend, count_layers, layer_norm, linear, memory_block
from model_convert.weights import Weights

EPS = 1e-12


def check_config(config: Dict[str, Any]) -> None:
    expect(config, "", {"encoder": "SANMEncoder", "decoder": "ParaformerSANMDecoder", "predictor": "CifPredictorV2"})
    expect(config, "encoder_conf", {"input_layer": "pe", "pos_enc_class": "SinusoidalPositionEncoder",
                                    "normalize_before": True, "selfattention_layer_type": "sanm"})
    # Weights as the publisher's defaults give them: sigmoid(o) unchanged.
    expect(config, "predictor_conf", {"smooth_factor": 1.0, "noise_threshold": 0.0})


class Encoder(torch.nn.Module):
    """[1, T, 560] and the valid length into [1, T, 512]."""

    def __init__(self, weights: Weights, heads: int) -> None:
        super().__init__()
        self.encoder = SanmEncoder(weights, "encoder.", heads, EPS, [])

    def forward(self, speech: torch.Tensor, lengths: torch.Tensor) -> torch.Tensor:
        mask = (torch.arange(speech.size(1)).unsqueeze(0) < lengths.to(torch.int64).reshape(-1, 1)).to(torch.float32)
        return self.encoder(speech, mask) * mask.unsqueeze(2)


class CifAlphas(torch.nn.Module):
    """[1, T, 512] into [1, T] integration weights."""

    def __init__(self, weights: Weights, left: int, right: int) -> None:
        super().__init__()
        out, channels, kernel = weights.shape("predictor.cif_conv1d.weight")
        if kernel != left + right + 1:
            raise UnsupportedModel(f"the CIF convolution spans {kernel} frames; l_order {left} and r_order {right} "
                                   f"give {left + right + 1}")
        self.conv = torch.nn.Conv1d(channels, out, kernel)
        weights.load_into(self.conv, "predictor.cif_conv1d.")
        self.output = linear(weights, "predictor.cif_output.")
        if self.output.out_features != 1:
            raise UnsupportedModel(f"the CIF output gives {self.output.out_features} values per frame; 1 is needed")
        self.left, self.right = left, right

    def forward(self, encoded: torch.Tensor) -> torch.Tensor:
        context = torch.relu(self.conv(F.pad(encoded.transpose(1, 2), (self.left, self.right))))
        return torch.sigmoid(self.output(context.transpose(1, 2))).squeeze(2)


class DecoderFeedForward(torch.nn.Module):
    """w_2(norm(ReLU(w_1(x)))), w_2 without bias."""

    def __init__(self, weights: Weights, prefix: str) -> None:
        super().__init__()
        self.w1 = linear(weights, prefix + "w_1.")
        self.norm = layer_norm(weights, prefix + "norm.", EPS)
        self.w2 = linear(weights, prefix + "w_2.", bias=False)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.w2(self.norm(torch.relu(self.w1(x))))


class DecoderLayer(torch.nn.Module):
    """The feed-forward feeds the FSMN memory, whose output is added to the layer's input;
    cross-attention over the encoder rows follows."""

    def __init__(self, weights: Weights, prefix: str, width: int, heads: int) -> None:
        super().__init__()
        self.norm1 = layer_norm(weights, prefix + "norm1.", EPS)
        self.feed_forward = DecoderFeedForward(weights, prefix + "feed_forward.")
        self.norm2 = layer_norm(weights, prefix + "norm2.", EPS)
        self.memory = Memory(memory_block(weights, prefix + "self_attn.fsmn_block.weight", width))
        self.norm3 = layer_norm(weights, prefix + "norm3.", EPS)
        self.q = linear(weights, prefix + "src_attn.linear_q.")
        self.kv = linear(weights, prefix + "src_attn.linear_k_v.")
        self.out = linear(weights, prefix + "src_attn.linear_out.")
        self.heads, self.width = heads, width

    def forward(self, x: torch.Tensor, tokens: torch.Tensor, memory: torch.Tensor, frames: torch.Tensor) -> torch.Tensor:
        x = x + self.memory(self.norm2(self.feed_forward(self.norm1(x))), tokens)
        k, v = torch.split(self.kv(memory), self.width, dim=2)
        return x + self.out(attend(self.q(self.norm3(x)), k, v, frames, self.heads))


class Decoder(torch.nn.Module):
    """Acoustic embeddings [1, N, 512] with their count, encoder rows [1, T, 512] with their
    count, into logits [1, N, vocabulary]."""

    def __init__(self, weights: Weights, heads: int) -> None:
        super().__init__()
        width = weights.shape("decoder.after_norm.weight")[0]
        if width % heads:
            raise UnsupportedModel(f"{heads} heads do not divide the decoder width {width}")
        layers = count_layers(weights, "decoder.decoders.{}.norm1.weight")
        if layers == 0:
            raise UnsupportedModel("the decoder has no layers")
        if weights.has("decoder.decoders2.0.norm1.weight"):
            raise UnsupportedModel("the decoder has decoders2 layers, which this converter does not know")
        self.layers = torch.nn.ModuleList([DecoderLayer(weights, f"decoder.decoders.{k}.", width, heads)
                                           for k in range(layers)])
        self.last_norm = layer_norm(weights, "decoder.decoders3.0.norm1.", EPS)
        self.last = DecoderFeedForward(weights, "decoder.decoders3.0.feed_forward.")
        self.after_norm = layer_norm(weights, "decoder.after_norm.", EPS)
        self.output = linear(weights, "decoder.output_layer.")

    def forward(self, acoustic: torch.Tensor, count: torch.Tensor, encoded: torch.Tensor,
                length: torch.Tensor) -> torch.Tensor:
        tokens = (torch.arange(acoustic.size(1)).unsqueeze(0) < count.to(torch.int64).reshape(-1, 1)).to(torch.float32)
        frames = (torch.arange(encoded.size(1)).unsqueeze(0) < length.to(torch.int64).reshape(-1, 1)).to(torch.float32)
        x = acoustic
        for layer in self.layers:
            x = layer(x, tokens, encoded, frames)
        # The last layer has neither memory nor attention, and no residual.
        x = self.last(self.last_norm(x))
        return self.output(self.after_norm(x))


def predictor_orders(config: Dict[str, Any]) -> tuple:
    conf = section(config, "predictor_conf")
    left, right = conf.get("l_order", 1), conf.get("r_order", 1)
    if not all(isinstance(v, int) and not isinstance(v, bool) and v >= 0 for v in (left, right)):
        raise UnsupportedModel(f"predictor_conf.l_order and r_order are {left!r} and {right!r}")
    return left, right
