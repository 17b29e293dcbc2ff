"""The harmonic source: a sum of sines at the predicted pitch and its overtones (noise where
the pitch says unvoiced) mixed into one excitation signal. Its random parts (each overtone's
starting phase, the additive noise) are inputs of `excite`, drawn by `forward`."""
from __future__ import annotations

import math
from typing import List

import torch
from torch import nn
from torch.nn import functional

from model_convert.synthesis.layers import Linear
from model_convert.weights import Weights

# The sines' amplitude, the noise's standard deviation where voiced (a third of the sines'
# amplitude where not), and the pitch in Hz from which a sample counts as voiced.
SINE_AMPLITUDE = 0.1
VOICED_NOISE = 0.003
VOICED_THRESHOLD = 10.0


class HarmonicSource(nn.Module):
    """Pitch [1, P] at `upsample` samples a value into the excitation [1, 1, P · upsample]."""

    def __init__(self, weights: Weights, prefix: str, harmonics: int, upsample: int, sample_rate: int) -> None:
        super().__init__()
        self.mix = Linear(weights, prefix + "l_linear.", 1, harmonics)
        self.register_buffer("overtones", torch.arange(1, harmonics + 1, dtype=torch.float32))
        self.harmonics = harmonics
        self.upsample = upsample
        self.sample_rate = float(sample_rate)
        self.amplitude = SINE_AMPLITUDE
        self.voiced_noise = VOICED_NOISE
        self.threshold = VOICED_THRESHOLD

    def draws(self, f0: torch.Tensor) -> List[torch.Tensor]:
        """The random inputs `excite` takes for this pitch: starting phases (none for the
        fundamental) and standard-normal noise per sample and overtone."""
        phases = torch.rand(1, self.harmonics)
        phases[:, 0] = 0.0
        return [phases, torch.randn(1, f0.shape[1] * self.upsample, self.harmonics)]

    def excite(self, f0: torch.Tensor, phases: torch.Tensor, noise: torch.Tensor) -> torch.Tensor:
        f0 = functional.interpolate(f0.unsqueeze(1), scale_factor=float(self.upsample), mode="nearest").transpose(1, 2)
        steps = torch.remainder(f0 * self.overtones / self.sample_rate, 1.0)
        steps = torch.cat([steps[:, :1] + phases.unsqueeze(1), steps[:, 1:]], dim=1)
        # The phase is summed at the frame rate and interpolated back, as the model was trained.
        coarse = functional.interpolate(steps.transpose(1, 2), scale_factor=1.0 / self.upsample, mode="linear")
        phase = torch.cumsum(coarse, dim=2) * 2 * math.pi
        phase = functional.interpolate(phase * self.upsample, scale_factor=float(self.upsample),
                                       mode="linear").transpose(1, 2)
        voiced = (f0 > self.threshold).to(torch.float32)
        amplitude = voiced * self.voiced_noise + (1 - voiced) * self.amplitude / 3
        sines = torch.sin(phase) * self.amplitude * voiced + amplitude * noise
        return torch.tanh(self.mix(sines)).transpose(1, 2)

    def forward(self, f0: torch.Tensor) -> torch.Tensor:
        draws = self.draws(f0)
        return self.excite(f0, draws[0], draws[1])
