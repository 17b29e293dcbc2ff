"""The Silero voice-activity network in plain PyTorch, framed for 256 ms chunks.

The network itself looks at 512 samples (32 ms) at a time, with the 64 samples before them in
front, and steps its LSTM once per window. The application hands it 4096 samples with 64 of
context, so the module cuts that into eight such windows, runs the front end on all of them at
once, steps the LSTM through them in order and reports the second highest of their speech
probabilities: a chunk counts as speech when at least two of its windows (64 ms) do. One
window alone is not enough: the LSTM keeps saying speech for a window or so after speech stops,
and a click lasts no longer, so either would stretch a segment by a whole chunk."""
from __future__ import annotations

from typing import Dict

import numpy
import torch
from torch import nn
from torch.nn import functional

WINDOW = 512
CONTEXT = 64
CHUNK = 4096
STATE_WIDTH = 128
_HOP = 128
_FILTER = 256
_BINS = 129


class SileroVad(nn.Module):
    def __init__(self, weights: Dict[str, numpy.ndarray], audio: str, hidden: str, cell: str,
                 probability: str, new_hidden: str, new_cell: str) -> None:
        super().__init__()
        self.audio_name = audio
        self.hidden_name = hidden
        self.cell_name = cell
        self.probability_name = probability
        self.new_hidden_name = new_hidden
        self.new_cell_name = new_cell
        # TorchScript reads module attributes, not globals.
        self.window = WINDOW
        self.context = CONTEXT
        self.input_length = CONTEXT + CHUNK
        self.state_width = STATE_WIDTH
        self.hop = _HOP
        self.bins = _BINS

        def tensor(name: str) -> torch.Tensor:
            return torch.from_numpy(numpy.ascontiguousarray(weights[name]))

        self.register_buffer("basis", tensor("stft.forward_basis_buffer"))
        self.encoder = nn.ModuleList()
        for index, stride in enumerate((1, 2, 2, 1)):
            weight = tensor(f"encoder.{index}.reparam_conv.weight")
            conv = nn.Conv1d(weight.shape[1], weight.shape[0], 3, stride=stride, padding=1)
            conv.weight.data.copy_(weight)
            conv.bias.data.copy_(tensor(f"encoder.{index}.reparam_conv.bias"))
            self.encoder.append(conv)
        self.rnn = nn.LSTMCell(STATE_WIDTH, STATE_WIDTH)
        self.rnn.weight_ih.data.copy_(tensor("decoder.rnn.weight_ih"))
        self.rnn.weight_hh.data.copy_(tensor("decoder.rnn.weight_hh"))
        self.rnn.bias_ih.data.copy_(tensor("decoder.rnn.bias_ih"))
        self.rnn.bias_hh.data.copy_(tensor("decoder.rnn.bias_hh"))
        self.head = nn.Linear(STATE_WIDTH, 1)
        self.head.weight.data.copy_(tensor("decoder.decoder.2.weight").reshape(1, STATE_WIDTH))
        self.head.bias.data.copy_(tensor("decoder.decoder.2.bias"))

    def window_probabilities(self, audio: torch.Tensor, hidden: torch.Tensor,
                             cell: torch.Tensor) -> Dict[str, torch.Tensor]:
        """Per-window probabilities of one chunk (context first), with the state after it."""
        windows = audio[0].unfold(0, self.window + self.context, self.window).unsqueeze(1)
        padded = functional.pad(windows, (0, self.context), mode="reflect")
        spectrum = functional.conv1d(padded, self.basis, stride=self.hop)
        real = spectrum[:, :self.bins, :]
        imaginary = spectrum[:, self.bins:, :]
        features = torch.sqrt(real * real + imaginary * imaginary)
        for conv in self.encoder:
            features = torch.relu(conv(features))
        features = features.mean(dim=2)  # one frame per window remains
        outputs = []
        for step in range(features.shape[0]):
            hidden, cell = self.rnn(features[step:step + 1], (hidden, cell))
            outputs.append(hidden)
        probabilities = torch.sigmoid(self.head(torch.relu(torch.cat(outputs, dim=0)))).reshape(-1)
        return {"probabilities": probabilities, "hidden": hidden, "cell": cell}

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        audio = inputs[self.audio_name].to(torch.float32).reshape(1, self.input_length)
        hidden = inputs[self.hidden_name].to(torch.float32).reshape(1, self.state_width)
        cell = inputs[self.cell_name].to(torch.float32).reshape(1, self.state_width)
        step = self.window_probabilities(audio, hidden, cell)
        second_highest = torch.topk(step["probabilities"], 2).values[1]
        return {self.probability_name: second_highest.reshape(1, 1),
                self.new_hidden_name: step["hidden"], self.new_cell_name: step["cell"]}
