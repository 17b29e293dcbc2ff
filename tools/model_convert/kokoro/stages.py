"""The seven stages of the Kokoro chain, each a module taking and returning a dictionary of
tensors under the engine's feature names. Inputs come in the element types the chain passes
(half precision for most); every stage computes in float32."""
from __future__ import annotations

import math
from typing import Dict, List

import torch
from torch import nn
from torch.nn import functional

from model_convert.attributes import bind_attributes
from model_convert.contract import KOKORO
from model_convert.kokoro.checkpoint import SAMPLE_RATE, Geometry
from model_convert.synthesis.layers import Conv1d, ConvTranspose1d
from model_convert.synthesis.predictor import DurationPredictor, TextEncoder
from model_convert.synthesis.source import HarmonicSource
from model_convert.synthesis.stages import AlbertStage, DecoderStageBase, ProsodyStage
from model_convert.synthesis.stft import Istft, Stft
from model_convert.synthesis.upsampling import UpsamplingStep, source_path
from model_convert.weights import Weights

NAMES = KOKORO.features


class PostAlbertStage(nn.Module):
    """The per-token durations in frames (before rounding, already divided by the speed), the
    duration encoder's features d and the text encoder's t_en."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        self.durations = DurationPredictor(weights, "predictor.", shape.hidden, shape.style, shape.depth, shape.bins)
        self.text = TextEncoder(weights, "text_encoder.", shape.vocabulary, shape.hidden, shape.kernel, shape.depth)
        bind_attributes(self, NAMES, bert="bertDur", ids="inputIds", style="styleS", speed="speed",
                        duration="duration", d="d", t_en="tEn")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        encoded = inputs[self.bert].to(torch.float32)
        style = inputs[self.style].to(torch.float32)
        speed = inputs[self.speed].to(torch.float32).reshape(1, 1)
        predicted = self.durations(encoded.transpose(1, 2), style)
        duration = torch.sigmoid(predicted[1]).sum(dim=2) / speed
        return {self.duration: duration, self.d: predicted[0], self.t_en: self.text(inputs[self.ids])}


class AlignmentStage(nn.Module):
    """Each token's columns repeated for its frames: en from d, asr from t_en."""

    def __init__(self) -> None:
        super().__init__()
        bind_attributes(self, NAMES, durations="predDur", d="d", t_en="tEn", en="en", asr="asr")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        frames = inputs[self.durations].to(torch.int64)[0]
        d = inputs[self.d].to(torch.float32).transpose(1, 2)
        t_en = inputs[self.t_en].to(torch.float32)
        return {self.en: torch.repeat_interleave(d, frames, dim=2),
                self.asr: torch.repeat_interleave(t_en, frames, dim=2)}


def upsampling_widths(weights: Weights, count: int) -> List[int]:
    """The vocoder's width before each upsampling and after the last, from the weights."""
    widths = [weights.shape(f"decoder.generator.ups.{i}.weight")[0] for i in range(count)]
    return widths + [weights.shape(f"decoder.generator.ups.{count - 1}.weight")[1]]


class NoiseStage(nn.Module):
    """The harmonic source of the pitch, its spectrum, and for each upsampling step the
    source at that step's rate through its residual block conditioned on the timbre style.
    Random draws (overtone phases, noise) are new at every call, as the publisher's are."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        prefix = "decoder.generator."
        upsample = math.prod(shape.upsample_rates) * shape.hop
        self.source = HarmonicSource(weights, prefix + "m_source.", shape.harmonics, upsample, SAMPLE_RATE)
        self.stft = Stft(shape.n_fft, shape.hop)
        widths = upsampling_widths(weights, len(shape.upsample_rates))
        first = source_path(weights, prefix, 0, widths[1], shape.n_fft + 2, shape)
        second = source_path(weights, prefix, 1, widths[2], shape.n_fft + 2, shape)
        self.conv0, self.conv1 = first[0], second[0]
        self.res0, self.res1 = first[1], second[1]
        bind_attributes(self, NAMES, f0="f0Curve", timbre="styleTimbre", source0="xSource0", source1="xSource1")

    def spectrum(self, f0: torch.Tensor, phases: torch.Tensor, noise: torch.Tensor) -> torch.Tensor:
        """The source's magnitudes and phases [1, n_fft + 2, 1 + samples / hop]."""
        return torch.cat(self.stft(self.source.excite(f0, phases, noise).squeeze(1)), dim=1)

    def sources(self, spectrum: torch.Tensor, timbre: torch.Tensor) -> List[torch.Tensor]:
        return [self.res0(self.conv0(spectrum), timbre), self.res1(self.conv1(spectrum), timbre)]

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        f0 = inputs[self.f0].to(torch.float32)
        draws = self.source.draws(f0)
        sources = self.sources(self.spectrum(f0, draws[0], draws[1]), inputs[self.timbre].to(torch.float32))
        return {self.source0: sources[0], self.source1: sources[1]}


class Upsampling(UpsamplingStep):
    """LeakyReLU, the transposed convolution, (a one-sample reflection after the last), the
    noise stage's source added, then the mean of the residual blocks."""

    def __init__(self, weights: Weights, index: int, shape: Geometry, widths: List[int], last: bool) -> None:
        super().__init__()
        prefix = "decoder.generator."
        rate, kernel = shape.upsample_rates[index], shape.upsample_kernels[index]
        self.up = ConvTranspose1d(weights, f"{prefix}ups.{index}.", widths[index], widths[index + 1], kernel, rate,
                                  (kernel - rate) // 2)
        self.add_blocks(weights, prefix, index, widths[index + 1], shape)
        self.last = last

    def forward(self, x: torch.Tensor, source: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        x = self.up(functional.leaky_relu(x, 0.1))
        if self.last:
            x = functional.pad(x, [1, 0], mode="reflect")
        return self.mean_of_blocks(x + source, s)


class VocoderStage(DecoderStageBase):
    """The decoder and the vocoder up to its last convolution: x_pre holds the log
    magnitudes and the phase arguments of the spectrum the tail inverts."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__(weights, shape, NAMES.asr, NAMES.f0Curve, NAMES.nPred)
        widths = upsampling_widths(weights, len(shape.upsample_rates))
        self.up0 = Upsampling(weights, 0, shape, widths, last=False)
        self.up1 = Upsampling(weights, 1, shape, widths, last=True)
        self.post = Conv1d(weights, "decoder.generator.conv_post.", shape.n_fft + 2, widths[-1], 7, padding=3)
        bind_attributes(self, NAMES, source0="xSource0", source1="xSource1", timbre="styleTimbre", output="xPre")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        s = inputs[self.timbre].to(torch.float32)
        x = self.front(inputs[self.asr].to(torch.float32), inputs[self.f0].to(torch.float32),
                       inputs[self.n].to(torch.float32), s)
        x = self.up0(x, inputs[self.source0].to(torch.float32), s)
        x = self.up1(x, inputs[self.source1].to(torch.float32), s)
        return {self.output: self.post(functional.leaky_relu(x, 0.01))}


class TailStage(nn.Module):
    """x_pre into audio: magnitudes exp(x), phases sin(x), then the inverse transform."""

    def __init__(self, shape: Geometry) -> None:
        super().__init__()
        self.istft = Istft(shape.n_fft, shape.hop)
        self.bins = shape.n_fft // 2 + 1
        bind_attributes(self, NAMES, input="xPre", output="audio")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        x = inputs[self.input].to(torch.float32)
        return {self.output: self.istft(torch.exp(x[:, :self.bins]), torch.sin(x[:, self.bins:]))}


def build_stages(weights: Weights, shape: Geometry) -> Dict[str, nn.Module]:
    """The seven stages by folder name, in chain order."""
    return {
        KOKORO.albert: AlbertStage(weights, shape, NAMES.inputIds, NAMES.attentionMask, NAMES.bertDur).eval(),
        KOKORO.postAlbert: PostAlbertStage(weights, shape).eval(),
        KOKORO.alignment: AlignmentStage().eval(),
        KOKORO.prosody: ProsodyStage(weights, shape, NAMES.en, NAMES.styleS, NAMES.f0, NAMES.n).eval(),
        KOKORO.noise: NoiseStage(weights, shape).eval(),
        KOKORO.vocoder: VocoderStage(weights, shape).eval(),
        KOKORO.tail: TailStage(shape).eval(),
    }
