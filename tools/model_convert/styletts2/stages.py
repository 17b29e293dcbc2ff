"""The eight StyleTTS2 stages, each a module taking and returning a dictionary of tensors under
the engine's feature names. Multi-output stages name their outputs so that their sorted order
is the order the engine reads them in."""
from __future__ import annotations

from typing import Dict

import torch
from torch import nn

from model_convert.attributes import bind_attributes
from model_convert.contract import STYLETTS2
from model_convert.styletts2.checkpoint import DIFFUSION_NET, SAMPLES_PER_PITCH_VALUE, Geometry
from model_convert.styletts2.sampler import Sampler, StyleTransformer
from model_convert.styletts2.style_encoder import StyleEncoder
from model_convert.synthesis.layers import Conv1d, ConvTranspose1d, take
from model_convert.synthesis.predictor import DurationPredictor, TextEncoder
from model_convert.synthesis.source import HarmonicSource
from model_convert.synthesis.stages import AlbertStage, DecoderStageBase, ProsodyStage
from model_convert.synthesis.upsampling import UpsamplingStep, source_path
from model_convert.weights import Weights

NAMES = STYLETTS2.features
SAMPLE_RATE = 24000


class TextEncoderStage(nn.Module):
    """tokens [1, N] into t_en [1, hidden, N]. The engine never pads this stage, so the mask
    and length inputs it passes mark every token as real."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        self.encoder = TextEncoder(weights, "text_encoder.", shape.vocabulary, shape.hidden, shape.kernel, shape.depth)
        bind_attributes(self, NAMES, tokens="tokens", output="tEn")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.output: self.encoder(inputs[self.tokens])}


class RefEncoderStage(nn.Module):
    """The reference mel into ref_s: the acoustic style, then the prosodic one."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        self.acoustic = StyleEncoder(weights, "style_encoder.", shape.style_width, shape.style_max_width, shape.style)
        self.prosodic = StyleEncoder(weights, "predictor_encoder.", shape.style_width, shape.style_max_width,
                                     shape.style)
        bind_attributes(self, NAMES, mel="mel", output="refS")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        mel = inputs[self.mel].to(torch.float32)
        return {self.output: torch.cat([self.acoustic(mel), self.prosodic(mel)], dim=1)}


class SamplerStage(nn.Module):
    """The sampled style s_pred [1, 256] from the text's PL-BERT rows. The transformer averages
    over every row it is given, so it must be given the text's rows only."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        net = StyleTransformer(weights, DIFFUSION_NET, 2 * shape.style, shape.albert.hidden, 2 * shape.style,
                               shape.diffusion_layers, shape.diffusion_heads, shape.diffusion_head_width,
                               shape.diffusion_multiplier, shape.mapping)
        self.sampler = Sampler(net, shape.sigma_data)
        bind_attributes(self, NAMES, noise="noiseInit", noises="noisesAux", embedding="embedding", features="features",
                        output="sPred")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        noises = inputs[self.noises].to(torch.float32)
        style = self.sampler(inputs[self.noise].to(torch.float32), noises.reshape(noises.shape[0], 1, 1, -1),
                             inputs[self.embedding].to(torch.float32), inputs[self.features].to(torch.float32))
        return {self.output: style.reshape(1, -1)}


class DurationStage(nn.Module):
    """d_en and the prosody style into d [1, N, hidden + style] and the duration logits."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        self.predictor = DurationPredictor(weights, "predictor.", shape.hidden, shape.style, shape.depth, shape.bins)
        bind_attributes(self, NAMES, d_en="dEn", style="s", d="d", logits="logits")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        predicted = self.predictor(inputs[self.d_en].to(torch.float32), inputs[self.style].to(torch.float32))
        return {self.d: predicted[0], self.logits: predicted[1]}


def pitch_source_stage(weights: Weights, shape: Geometry) -> ProsodyStage:
    """Pitch and energy from the aligned features, and the harmonic source of that pitch."""
    source = HarmonicSource(weights, "decoder.generator.m_source.", shape.harmonics, SAMPLES_PER_PITCH_VALUE,
                            SAMPLE_RATE)
    return ProsodyStage(weights, shape, NAMES.en, NAMES.s, NAMES.f0Pred, NAMES.nPred, source, NAMES.sourceHar)


class DecoderPreStage(DecoderStageBase):
    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__(weights, shape, NAMES.asr, NAMES.f0Pred, NAMES.nPred)
        bind_attributes(self, NAMES, ref="ref", output="xPre")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.output: self.front(inputs[self.asr].to(torch.float32), inputs[self.f0].to(torch.float32),
                                        inputs[self.n].to(torch.float32), inputs[self.ref].to(torch.float32))}


class GeneratorStep(UpsamplingStep):
    """The periodic activation, the transposed convolution plus the source at its rate through
    its residual block, then the mean of the residual blocks."""

    def __init__(self, weights: Weights, index: int, shape: Geometry) -> None:
        super().__init__()
        prefix = "decoder.generator."
        width_in, width, _ = weights.shape(f"{prefix}ups.{index}.weight")
        rate, kernel = shape.upsample_rates[index], shape.upsample_kernels[index]
        self.register_buffer("alpha", take(weights, f"{prefix}alphas.{index}", [1, width_in, 1]))
        self.up = ConvTranspose1d(weights, f"{prefix}ups.{index}.", width_in, width, kernel, rate,
                                  rate // 2 + rate % 2, rate % 2)
        self.noise_conv, self.noise_res = source_path(weights, prefix, index, width, 1, shape)
        self.add_blocks(weights, prefix, index, width, shape)

    def forward(self, x: torch.Tensor, har: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        x = x + torch.sin(self.alpha * x) ** 2 / self.alpha
        return self.mean_of_blocks(self.up(x) + self.noise_res(self.noise_conv(har), s), s)


class DecoderUpsampleStage(nn.Module):
    """x_pre [1, 512, 2F], the timbre style and the harmonic source into the waveform [1, 600F]."""

    def __init__(self, weights: Weights, shape: Geometry) -> None:
        super().__init__()
        count = len(shape.upsample_rates)
        self.steps = nn.ModuleList([GeneratorStep(weights, i, shape) for i in range(count)])
        width = weights.shape(f"decoder.generator.ups.{count - 1}.weight")[1]
        self.register_buffer("alpha", take(weights, f"decoder.generator.alphas.{count}", [1, width, 1]))
        self.post = Conv1d(weights, "decoder.generator.conv_post.", 1, width, 7, padding=3)
        bind_attributes(self, NAMES, x_pre="xPre", ref="ref", har="harSource", output="waveform")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        x = inputs[self.x_pre].to(torch.float32)
        s = inputs[self.ref].to(torch.float32)
        har = inputs[self.har].to(torch.float32)
        for step in self.steps:
            x = step(x, har, s)
        x = x + torch.sin(self.alpha * x) ** 2 / self.alpha
        return {self.output: torch.tanh(self.post(x)).reshape(1, -1)}


def build_stages(weights: Weights, shape: Geometry) -> Dict[str, nn.Module]:
    """The eight default stages by folder name, in load order."""
    return {
        STYLETTS2.textEncoder: TextEncoderStage(weights, shape).eval(),
        STYLETTS2.bert: AlbertStage(weights, shape, NAMES.inputIds, NAMES.attentionMask, NAMES.dEn,
                                    NAMES.bertDur).eval(),
        STYLETTS2.refEncoder: RefEncoderStage(weights, shape).eval(),
        STYLETTS2.sampler: SamplerStage(weights, shape).eval(),
        STYLETTS2.durationPredictor: DurationStage(weights, shape).eval(),
        STYLETTS2.f0nHarSource: pitch_source_stage(weights, shape).eval(),
        STYLETTS2.decoderPre: DecoderPreStage(weights, shape).eval(),
        STYLETTS2.decoderUpsample: DecoderUpsampleStage(weights, shape).eval(),
    }
