"""SenseVoice Small as our encoder stage: four query rows from the model's embedding table
(the language, the two fixed event and emotion queries, the text normalisation) before the
features, the SAN-M encoder with its second stack, and the CTC projection. Layer norms use
epsilon 1e-5, this model's own."""
from __future__ import annotations

from typing import Any, Dict

import torch

from model_convert.errors import UnsupportedModel
from model_convert.funasr.files import expect
from model_convert.funasr.sanm import SanmEncoder, length_mask, linear
from model_convert.weights import Weights

EPS = 1e-5
EVENT_QUERY, EMOTION_QUERY = 1, 2
QUERIES = 4


def check_config(config: Dict[str, Any]) -> None:
    expect(config, "", {"encoder": "SenseVoiceEncoderSmall"})
    expect(config, "encoder_conf", {"input_layer": "pe", "pos_enc_class": "SinusoidalPositionEncoder",
                                    "normalize_before": True, "selfattention_layer_type": "sanm"})
    # The recognizer drops id 0 as the CTC blank.
    expect(config, "model_conf", {"blank_id": 0})


class SenseVoice(torch.nn.Module):
    """Features [1, T, 560] with their count and the two query ids into CTC logits
    [1, T + 4, vocabulary]."""

    def __init__(self, weights: Weights, heads: int) -> None:
        super().__init__()
        self.encoder = SanmEncoder(weights, "encoder.", heads, EPS, ["tp"])
        table = weights.shape("embed.weight")
        if table[1] != self.encoder.input_width:
            raise UnsupportedModel(f"the query table rows have {table[1]} values; the encoder takes "
                                   f"{self.encoder.input_width}")
        self.embed = torch.nn.Embedding(table[0], table[1])
        weights.load_into(self.embed, "embed.")
        self.ctc = linear(weights, "ctc.ctc_lo.")
        if self.ctc.in_features != self.encoder.width:
            raise UnsupportedModel(f"the CTC projection takes {self.ctc.in_features} values; the encoder gives "
                                   f"{self.encoder.width}")
        self.queries = QUERIES
        self.register_buffer("fixed_queries", torch.tensor([EVENT_QUERY, EMOTION_QUERY]))

    def forward(self, speech: torch.Tensor, lengths: torch.Tensor, language: torch.Tensor,
                textnorm: torch.Tensor) -> torch.Tensor:
        ids = torch.cat([language.reshape(-1)[:1].to(torch.int64), self.fixed_queries,
                         textnorm.reshape(-1)[:1].to(torch.int64)])
        x = torch.cat([self.embed(ids).unsqueeze(0), speech], dim=1)
        mask = length_mask(lengths.reshape(-1) + self.queries, x.size(1))
        return self.ctc(self.encoder(x, mask))
