"""The prediction network ("Decoder"): the last token through an embedding and a stacked LSTM."""
from __future__ import annotations

from typing import Dict

import torch
from torch import Tensor, nn

from model_convert.weights import Weights


class Decoder(nn.Module):
    def __init__(self, vocab_size: int, hidden: int, layers: int) -> None:
        super().__init__()
        self.blank = vocab_size
        self.embed = nn.Embedding(vocab_size + 1, hidden)
        self.lstm = nn.LSTM(hidden, hidden, num_layers=layers)

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        targets = inputs["targets"].long()
        # The blank starts a sequence and stands for "no previous token": a zero input.
        embedded = self.embed(targets.clamp(0, self.blank)) * (targets != self.blank).unsqueeze(2).float()
        output, (h, c) = self.lstm(embedded.transpose(0, 1), (inputs["h_in"], inputs["c_in"]))
        return {"decoder": output.permute(1, 2, 0).contiguous(), "h_out": h, "c_out": c}


def build_decoder(vocab_size: int, hidden: int, layers: int, weights: Weights) -> Decoder:
    decoder = Decoder(vocab_size, hidden, layers).eval()
    weights.load_into(decoder.embed, "decoder.prediction.embed.")
    weights.load_into(decoder.lstm, "decoder.prediction.dec_rnn.lstm.")
    return decoder
