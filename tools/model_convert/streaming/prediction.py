"""The prediction network: the last token through an embedding and a stacked LSTM, one step
per call, as each recognizer names its features."""
from __future__ import annotations

from typing import Dict, List, Tuple

import torch
from torch import Tensor, nn

from model_convert.weights import Weights


class LstmLayer(nn.Module):
    """One LSTM layer advanced by one step, gates as matrix-vector products."""

    def __init__(self, hidden: int) -> None:
        super().__init__()
        self.weight_ih = nn.Parameter(torch.zeros(4 * hidden, hidden))
        self.weight_hh = nn.Parameter(torch.zeros(4 * hidden, hidden))
        self.bias = nn.Parameter(torch.zeros(4 * hidden))

    def load(self, weights: Weights, prefix: str, layer: int) -> None:
        rows, hidden = self.weight_ih.shape
        with torch.no_grad():
            self.weight_ih.copy_(weights.get(f"{prefix}weight_ih_l{layer}", [rows, hidden]))
            self.weight_hh.copy_(weights.get(f"{prefix}weight_hh_l{layer}", [rows, hidden]))
            self.bias.copy_(weights.get(f"{prefix}bias_ih_l{layer}", [rows])
                            + weights.get(f"{prefix}bias_hh_l{layer}", [rows]))

    def forward(self, x: Tensor, h: Tensor, c: Tensor) -> Tuple[Tensor, Tensor]:
        gates = torch.addmv(self.bias, self.weight_ih, x) + torch.mv(self.weight_hh, h)
        i, f, g, o = gates.chunk(4, 0)
        c_next = torch.sigmoid(f) * c + torch.sigmoid(i) * torch.tanh(g)
        return torch.sigmoid(o) * torch.tanh(c_next), c_next


class PredictionNetwork(nn.Module):
    def __init__(self, vocab_size: int, hidden: int, layers: int) -> None:
        super().__init__()
        self.blank = vocab_size
        self.hidden = hidden
        self.embed = nn.Embedding(vocab_size + 1, hidden)
        self.layers = nn.ModuleList([LstmLayer(hidden) for _ in range(layers)])

    def step(self, token: Tensor, h_in: Tensor, c_in: Tensor) -> Tuple[Tensor, Tensor, Tensor]:
        """token [1, 1], states [layers, 1, H] -> output [1, H, 1] and the next states. The
        blank starts a sequence and stands for "no token yet": a zero input."""
        token = token.long().reshape(1)
        x = self.embed(token.clamp(0, self.blank)).reshape(self.hidden) * (token != self.blank).float()
        hs: List[Tensor] = []
        cs: List[Tensor] = []
        for index, layer in enumerate(self.layers):
            x, c = layer(x, h_in[index].reshape(self.hidden), c_in[index].reshape(self.hidden))
            hs.append(x.reshape(1, self.hidden))
            cs.append(c.reshape(1, self.hidden))
        return x.reshape(1, self.hidden, 1), torch.stack(hs, 0), torch.stack(cs, 0)


class EouDecoder(nn.Module):
    def __init__(self, network: PredictionNetwork) -> None:
        super().__init__()
        self.network = network

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out, h, c = self.network.step(inputs["targets"], inputs["h_in"].float(), inputs["c_in"].float())
        return {"decoder": out, "h_out": h, "c_out": c}


class NemotronDecoder(nn.Module):
    def __init__(self, network: PredictionNetwork) -> None:
        super().__init__()
        self.network = network

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        out, h, c = self.network.step(inputs["token"], inputs["h_in"].float(), inputs["c_in"].float())
        return {"decoder_out": out, "h_out": h, "c_out": c}


def build_prediction(vocab_size: int, hidden: int, layers: int, weights: Weights) -> PredictionNetwork:
    network = PredictionNetwork(vocab_size, hidden, layers).eval()
    weights.load_into(network.embed, "decoder.prediction.embed.")
    for index, layer in enumerate(network.layers):
        layer.load(weights, "decoder.prediction.dec_rnn.lstm.", index)
    return network
