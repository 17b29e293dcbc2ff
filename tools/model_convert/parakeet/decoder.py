"""The prediction network ("Decoder"): the last token through an embedding and a stacked LSTM."""
from __future__ import annotations

from typing import Dict, List, Tuple

import torch
from torch import Tensor, nn

from model_convert.parakeet.joint import Int8RowsLinear
from model_convert.weights import Weights


def advanced(gates: Tensor, c: Tensor) -> Tuple[Tensor, Tensor]:
    """The hidden and cell states after a step, from its gates (PyTorch's order: i, f, g, o)."""
    i, f, g, o = gates.chunk(4, 0)
    c_next = torch.sigmoid(f) * c + torch.sigmoid(i) * torch.tanh(g)
    return torch.sigmoid(o) * torch.tanh(c_next), c_next


class LstmStep(nn.Module):
    """One LSTM layer advanced by one step, with the gates as matrix-vector products: the
    network runs once per token on a single vector, where a one-row matrix product pays a
    weight repacking on every call."""

    def __init__(self, lstm: nn.LSTM, layer: int) -> None:
        super().__init__()
        self.hidden = lstm.hidden_size
        self.weight_ih = nn.Parameter(getattr(lstm, f"weight_ih_l{layer}").detach().clone())
        self.weight_hh = nn.Parameter(getattr(lstm, f"weight_hh_l{layer}").detach().clone())
        self.bias = nn.Parameter((getattr(lstm, f"bias_ih_l{layer}") + getattr(lstm, f"bias_hh_l{layer}")).detach())

    def forward(self, x: Tensor, h: Tensor, c: Tensor) -> Tuple[Tensor, Tensor]:
        return advanced(torch.addmv(self.bias, self.weight_ih, x) + torch.mv(self.weight_hh, h), c)


class Int8LstmStep(nn.Module):
    """An LSTM step of an int8 set: both gate products on int8 weights (a token's step reads
    a quarter of the float weights' bytes, which no longer crowd the joint out of the cache),
    each input quantized by its own range, as the embedding and the hidden state spread
    differently."""

    def __init__(self, step: LstmStep) -> None:
        super().__init__()
        self.input = Int8RowsLinear(step.weight_ih, step.bias)
        self.recurrent = Int8RowsLinear(step.weight_hh, torch.zeros_like(step.bias))

    def forward(self, x: Tensor, h: Tensor, c: Tensor) -> Tuple[Tensor, Tensor]:
        return advanced(self.input(x) + self.recurrent(h), c)


class Decoder(nn.Module):
    def __init__(self, vocab_size: int, hidden: int, layers: int) -> None:
        super().__init__()
        self.blank = vocab_size
        self.hidden = hidden
        self.embed = nn.Embedding(vocab_size + 1, hidden)
        self.lstm = nn.LSTM(hidden, hidden, num_layers=layers)
        self.steps = nn.ModuleList()

    def take_lstm_weights(self) -> None:
        """The step layers from the LSTM's weights, loaded before; the LSTM itself goes."""
        self.steps = nn.ModuleList([LstmStep(self.lstm, layer) for layer in range(self.lstm.num_layers)])
        del self.lstm

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        targets = inputs["targets"].long()
        # The blank starts a sequence and stands for "no previous token": a zero input.
        embedded = self.embed(targets.clamp(0, self.blank)) * (targets != self.blank).unsqueeze(2).float()
        x = embedded.reshape(self.hidden)
        h_in = inputs["h_in"]
        c_in = inputs["c_in"]
        hs: List[Tensor] = []
        cs: List[Tensor] = []
        for index, step in enumerate(self.steps):
            x, c = step(x, h_in[index].reshape(self.hidden), c_in[index].reshape(self.hidden))
            hs.append(x.reshape(1, self.hidden))
            cs.append(c.reshape(1, self.hidden))
        return {"decoder": x.reshape(1, self.hidden, 1), "h_out": torch.stack(hs, 0), "c_out": torch.stack(cs, 0)}


def build_decoder(vocab_size: int, hidden: int, layers: int, weights: Weights) -> Decoder:
    decoder = Decoder(vocab_size, hidden, layers).eval()
    weights.load_into(decoder.embed, "decoder.prediction.embed.")
    weights.load_into(decoder.lstm, "decoder.prediction.dec_rnn.lstm.")
    decoder.take_lstm_weights()
    return decoder


def quantize_decoder(decoder: Decoder) -> Decoder:
    """The decoder with its LSTM's gate products in int8; the embedding (one row read per
    token) stays float. Replaces the steps of `decoder` itself."""
    decoder.steps = nn.ModuleList([Int8LstmStep(step) if isinstance(step, LstmStep) else step
                                   for step in decoder.steps])
    return decoder
