"""The Silero voice-activity network in plain PyTorch, framed for 256 ms chunks.

The network itself looks at 512 samples (32 ms) at a time, with the 64 samples before them in
front, and steps its LSTM once per window. The application hands it 4096 samples with 64 of
context, so the module cuts that into eight such windows, runs the front end on all of them at
once, steps the LSTM through them in order and reports the second highest of their speech
probabilities: a chunk counts as speech when at least two of its windows (64 ms) do. One
window alone is not enough: the LSTM keeps saying speech for a window or so after speech stops,
and a click lasts no longer, so either would stretch a segment by a whole chunk.

The layers are written as matrix products over the eight windows (the short transform over
frames, each convolution over its unfolded columns, the LSTM's input projection for all steps
at once): at these sizes that runs about twice as fast on one thread as the convolution and
LSTM-cell operators, and gives the same numbers."""
from __future__ import annotations

from typing import Dict

import numpy
import torch
from torch import nn
from torch.nn import functional

from model_convert.attributes import bind_attributes
from model_convert.contract import SILERO_VAD

WINDOW = 512
CONTEXT = 64
CHUNK = 4096
STATE_WIDTH = 128
_HOP = 128
_FILTER = 256
_BINS = 129
_STRIDES = (1, 2, 2, 1)


class SileroVad(nn.Module):
    def __init__(self, weights: Dict[str, numpy.ndarray]) -> None:
        super().__init__()
        bind_attributes(self, SILERO_VAD.features, audio_name="audio", hidden_name="hidden", cell_name="cell",
                        probability_name="probability", new_hidden_name="newHidden", new_cell_name="newCell")
        # TorchScript reads module attributes, not globals.
        self.window = WINDOW
        self.context = CONTEXT
        self.input_length = CONTEXT + CHUNK
        self.state_width = STATE_WIDTH
        self.hop = _HOP
        self.filter = _FILTER
        self.bins = _BINS
        self.strides = list(_STRIDES)

        def tensor(name: str) -> torch.Tensor:
            return torch.from_numpy(numpy.ascontiguousarray(weights[name]))

        # (filter, 2 × bins): real parts, then imaginary parts.
        self.register_buffer("basis", tensor("stft.forward_basis_buffer").reshape(2 * _BINS, _FILTER).t().contiguous())
        # Each kernel-3 convolution as a (inputs × 3, outputs) matrix over unfolded columns.
        for index in range(len(_STRIDES)):
            weight = tensor(f"encoder.{index}.reparam_conv.weight")
            self.register_buffer(f"conv{index}_weight", weight.reshape(weight.shape[0], -1).t().contiguous())
            self.register_buffer(f"conv{index}_bias", tensor(f"encoder.{index}.reparam_conv.bias"))
        # LSTM gates in PyTorch's order: input, forget, cell, output.
        self.register_buffer("input_weight", tensor("decoder.rnn.weight_ih").t().contiguous())
        self.register_buffer("hidden_weight", tensor("decoder.rnn.weight_hh").t().contiguous())
        self.register_buffer("gate_bias", tensor("decoder.rnn.bias_ih") + tensor("decoder.rnn.bias_hh"))
        self.register_buffer("head_weight", tensor("decoder.decoder.2.weight").reshape(1, STATE_WIDTH).t().contiguous())
        self.register_buffer("head_bias", tensor("decoder.decoder.2.bias"))

    def convolve(self, x: torch.Tensor, weight: torch.Tensor, bias: torch.Tensor, stride: int) -> torch.Tensor:
        """Kernel 3, padding 1, then ReLU; x is (windows, channels, frames)."""
        columns = functional.pad(x, (1, 1)).unfold(2, 3, stride)
        windows = columns.shape[0]
        frames = columns.shape[2]
        y = torch.addmm(bias, columns.permute(0, 2, 1, 3).reshape(windows * frames, -1), weight)
        return torch.relu(y.reshape(windows, frames, -1).transpose(1, 2))

    def window_probabilities(self, audio: torch.Tensor, hidden: torch.Tensor,
                             cell: torch.Tensor) -> Dict[str, torch.Tensor]:
        """Per-window probabilities of one chunk (context first), with the state after it."""
        windows = audio[0].unfold(0, self.window + self.context, self.window).unsqueeze(1)
        padded = functional.pad(windows, (0, self.context), mode="reflect").squeeze(1)
        spectrum = torch.matmul(padded.unfold(1, self.filter, self.hop), self.basis)
        real = spectrum[:, :, :self.bins]
        imaginary = spectrum[:, :, self.bins:]
        features = torch.sqrt(real * real + imaginary * imaginary).transpose(1, 2)
        features = self.convolve(features, self.conv0_weight, self.conv0_bias, self.strides[0])
        features = self.convolve(features, self.conv1_weight, self.conv1_bias, self.strides[1])
        features = self.convolve(features, self.conv2_weight, self.conv2_bias, self.strides[2])
        features = self.convolve(features, self.conv3_weight, self.conv3_bias, self.strides[3])
        features = features.mean(dim=2)  # one frame per window remains
        projected = torch.addmm(self.gate_bias, features, self.input_weight)
        outputs = []
        for step in projected.unbind(0):
            gates = torch.addmm(step.unsqueeze(0), hidden, self.hidden_weight)
            input_gate, forget_gate, candidate, output_gate = gates.chunk(4, 1)
            cell = torch.sigmoid(forget_gate) * cell + torch.sigmoid(input_gate) * torch.tanh(candidate)
            hidden = torch.sigmoid(output_gate) * torch.tanh(cell)
            outputs.append(hidden)
        logits = torch.addmm(self.head_bias, torch.relu(torch.cat(outputs, dim=0)), self.head_weight)
        return {"probabilities": torch.sigmoid(logits).reshape(-1), "hidden": hidden, "cell": cell}

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        audio = inputs[self.audio_name].to(torch.float32).reshape(1, self.input_length)
        hidden = inputs[self.hidden_name].to(torch.float32).reshape(1, self.state_width)
        cell = inputs[self.cell_name].to(torch.float32).reshape(1, self.state_width)
        step = self.window_probabilities(audio, hidden, cell)
        second_highest = torch.topk(step["probabilities"], 2).values[1]
        return {self.probability_name: second_highest.reshape(1, 1),
                self.new_hidden_name: step["hidden"], self.new_cell_name: step["cell"]}
