"""Plain reference forwards of the Kokoro and StyleTTS2 networks as their data sheets describe
them, with the publishers' module tree (so that a state dict of these modules carries the key
names and shapes of the published checkpoints) and the publishers' own operators: nn.LSTM,
weight and spectral normalisation, the complex STFT, linear interpolation of the phase.
The synthetic checkpoints are written from these modules; the converted stages are compared
with their forwards. Random draws (overtone phases, noise, the sampler's noises) are
arguments, so both sides can be given the same ones."""
from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Tuple

import torch
from torch import nn
from torch.nn import functional
from torch.nn.utils import spectral_norm, weight_norm


# --- ALBERT -------------------------------------------------------------------------------

@dataclass
class AlbertConfig:
    vocab_size: int = 178
    embedding_size: int = 128
    hidden_size: int = 768
    num_attention_heads: int = 12
    intermediate_size: int = 2048
    max_position_embeddings: int = 512
    num_hidden_layers: int = 12


class AlbertEmbeddings(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.word_embeddings = nn.Embedding(c.vocab_size, c.embedding_size)
        self.position_embeddings = nn.Embedding(c.max_position_embeddings, c.embedding_size)
        self.token_type_embeddings = nn.Embedding(2, c.embedding_size)
        self.LayerNorm = nn.LayerNorm(c.embedding_size, eps=1e-12)

    def forward(self, ids: torch.Tensor) -> torch.Tensor:
        positions = torch.arange(ids.shape[1])[None]
        return self.LayerNorm(self.word_embeddings(ids) + self.position_embeddings(positions)
                              + self.token_type_embeddings(torch.zeros_like(ids)))


class AlbertAttention(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.heads = c.num_attention_heads
        self.query = nn.Linear(c.hidden_size, c.hidden_size)
        self.key = nn.Linear(c.hidden_size, c.hidden_size)
        self.value = nn.Linear(c.hidden_size, c.hidden_size)
        self.dense = nn.Linear(c.hidden_size, c.hidden_size)
        self.LayerNorm = nn.LayerNorm(c.hidden_size, eps=1e-12)

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        b, t, h = x.shape
        d = h // self.heads

        def split(y: torch.Tensor) -> torch.Tensor:
            return y.view(b, t, self.heads, d).permute(0, 2, 1, 3)

        scores = split(self.query(x)) @ split(self.key(x)).transpose(-1, -2) / math.sqrt(d)
        scores = scores + (1.0 - mask[:, None, None, :].float()) * torch.finfo(torch.float32).min
        context = (scores.softmax(-1) @ split(self.value(x))).permute(0, 2, 1, 3).reshape(b, t, h)
        return self.LayerNorm(x + self.dense(context))


class AlbertLayer(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.attention = AlbertAttention(c)
        self.ffn = nn.Linear(c.hidden_size, c.intermediate_size)
        self.ffn_output = nn.Linear(c.intermediate_size, c.hidden_size)
        self.full_layer_layer_norm = nn.LayerNorm(c.hidden_size, eps=1e-12)

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        a = self.attention(x, mask)
        return self.full_layer_layer_norm(a + self.ffn_output(functional.gelu(self.ffn(a), approximate="tanh")))


class AlbertGroup(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.albert_layers = nn.ModuleList([AlbertLayer(c)])


class AlbertEncoder(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.embedding_hidden_mapping_in = nn.Linear(c.embedding_size, c.hidden_size)
        self.albert_layer_groups = nn.ModuleList([AlbertGroup(c)])
        self.layers = c.num_hidden_layers

    def forward(self, x: torch.Tensor, mask: torch.Tensor) -> torch.Tensor:
        x = self.embedding_hidden_mapping_in(x)
        for _ in range(self.layers):
            x = self.albert_layer_groups[0].albert_layers[0](x, mask)
        return x


class Albert(nn.Module):
    def __init__(self, c: AlbertConfig) -> None:
        super().__init__()
        self.embeddings = AlbertEmbeddings(c)
        self.encoder = AlbertEncoder(c)
        self.pooler = nn.Linear(c.hidden_size, c.hidden_size)

    def forward(self, ids: torch.Tensor, mask: Optional[torch.Tensor] = None) -> torch.Tensor:
        mask = torch.ones_like(ids) if mask is None else mask
        return self.encoder(self.embeddings(ids), mask)


# --- text encoder and prosody predictor ----------------------------------------------------

class LayerNorm(nn.Module):
    """Over the channels of [B, C, T], with `gamma` and `beta`."""

    def __init__(self, channels: int) -> None:
        super().__init__()
        self.channels = channels
        self.gamma = nn.Parameter(torch.ones(channels))
        self.beta = nn.Parameter(torch.zeros(channels))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return functional.layer_norm(x.transpose(1, -1), (self.channels,), self.gamma, self.beta, 1e-5).transpose(1, -1)


class TextEncoder(nn.Module):
    def __init__(self, channels: int, kernel: int, depth: int, n_symbols: int) -> None:
        super().__init__()
        self.embedding = nn.Embedding(n_symbols, channels)
        self.cnn = nn.ModuleList([nn.Sequential(weight_norm(nn.Conv1d(channels, channels, kernel, padding=kernel // 2)),
                                                LayerNorm(channels), nn.LeakyReLU(0.2), nn.Dropout(0.2))
                                  for _ in range(depth)])
        self.lstm = nn.LSTM(channels, channels // 2, 1, batch_first=True, bidirectional=True)

    def forward(self, ids: torch.Tensor) -> torch.Tensor:
        x = self.embedding(ids).transpose(1, 2)
        for block in self.cnn:
            x = block(x)
        x, _ = self.lstm(x.transpose(1, 2))
        return x.transpose(1, 2)


class AdaLayerNorm(nn.Module):
    def __init__(self, style: int, channels: int) -> None:
        super().__init__()
        self.channels = channels
        self.fc = nn.Linear(style, channels * 2)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:  # x [B, T, C]
        gamma, beta = self.fc(s).unsqueeze(1).chunk(2, dim=-1)
        return (1 + gamma) * functional.layer_norm(x, (self.channels,), eps=1e-5) + beta


class DurationEncoder(nn.Module):
    def __init__(self, style: int, d_model: int, depth: int) -> None:
        super().__init__()
        self.lstms = nn.ModuleList()
        for _ in range(depth):
            self.lstms.append(nn.LSTM(d_model + style, d_model // 2, 1, batch_first=True, bidirectional=True))
            self.lstms.append(AdaLayerNorm(style, d_model))

    def forward(self, d_en: torch.Tensor, s: torch.Tensor) -> torch.Tensor:  # [B, C, T] -> [B, T, C + S]
        styles = s[:, None, :].expand(-1, d_en.shape[2], -1)
        x = torch.cat([d_en.transpose(1, 2), styles], dim=-1)
        for block in self.lstms:
            if isinstance(block, AdaLayerNorm):
                x = torch.cat([block(x, s), styles], dim=-1)
            else:
                x, _ = block(x)
        return x


class AdaIN1d(nn.Module):
    def __init__(self, style: int, channels: int, affine: bool = False) -> None:
        super().__init__()
        self.norm = nn.InstanceNorm1d(channels, affine=affine)
        self.fc = nn.Linear(style, channels * 2)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        gamma, beta = self.fc(s)[:, :, None].chunk(2, dim=1)
        return (1 + gamma) * self.norm(x) + beta


class AdainResBlk1d(nn.Module):
    def __init__(self, dim_in: int, dim_out: int, style: int, upsample: bool = False, affine: bool = False) -> None:
        super().__init__()
        self.upsample = upsample
        self.learned_sc = dim_in != dim_out
        self.conv1 = weight_norm(nn.Conv1d(dim_in, dim_out, 3, 1, 1))
        self.conv2 = weight_norm(nn.Conv1d(dim_out, dim_out, 3, 1, 1))
        self.norm1 = AdaIN1d(style, dim_in, affine)
        self.norm2 = AdaIN1d(style, dim_out, affine)
        if self.learned_sc:
            self.conv1x1 = weight_norm(nn.Conv1d(dim_in, dim_out, 1, 1, 0, bias=False))
        if upsample:
            self.pool = weight_norm(nn.ConvTranspose1d(dim_in, dim_in, 3, stride=2, groups=dim_in, padding=1,
                                                       output_padding=1))

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        shortcut = functional.interpolate(x, scale_factor=2, mode="nearest") if self.upsample else x
        if self.learned_sc:
            shortcut = self.conv1x1(shortcut)
        r = functional.leaky_relu(self.norm1(x, s), 0.2)
        if self.upsample:
            r = self.pool(r)
        r = self.conv2(functional.leaky_relu(self.norm2(self.conv1(r), s), 0.2))
        return (r + shortcut) * torch.rsqrt(torch.tensor(2.0))


class LinearNorm(nn.Module):
    def __init__(self, inputs: int, outputs: int) -> None:
        super().__init__()
        self.linear_layer = nn.Linear(inputs, outputs)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.linear_layer(x)


class ProsodyPredictor(nn.Module):
    def __init__(self, style: int, d_hid: int, depth: int, max_dur: int, affine: bool = False) -> None:
        super().__init__()
        self.text_encoder = DurationEncoder(style, d_hid, depth)
        self.lstm = nn.LSTM(d_hid + style, d_hid // 2, 1, batch_first=True, bidirectional=True)
        self.duration_proj = LinearNorm(d_hid, max_dur)
        self.shared = nn.LSTM(d_hid + style, d_hid // 2, 1, batch_first=True, bidirectional=True)
        self.F0 = nn.ModuleList([AdainResBlk1d(d_hid, d_hid, style, affine=affine),
                                 AdainResBlk1d(d_hid, d_hid // 2, style, upsample=True, affine=affine),
                                 AdainResBlk1d(d_hid // 2, d_hid // 2, style, affine=affine)])
        self.N = nn.ModuleList([AdainResBlk1d(d_hid, d_hid, style, affine=affine),
                                AdainResBlk1d(d_hid, d_hid // 2, style, upsample=True, affine=affine),
                                AdainResBlk1d(d_hid // 2, d_hid // 2, style, affine=affine)])
        self.F0_proj = nn.Conv1d(d_hid // 2, 1, 1)
        self.N_proj = nn.Conv1d(d_hid // 2, 1, 1)

    def durations(self, d_en: torch.Tensor, s: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
        """d [B, T, C + S] and the logits [B, T, bins]."""
        d = self.text_encoder(d_en, s)
        x, _ = self.lstm(d)
        return d, self.duration_proj(x)

    def F0Ntrain(self, en: torch.Tensor, s: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
        x, _ = self.shared(en.transpose(1, 2))
        f0 = x.transpose(1, 2)
        for block in self.F0:
            f0 = block(f0, s)
        n = x.transpose(1, 2)
        for block in self.N:
            n = block(n, s)
        return self.F0_proj(f0).squeeze(1), self.N_proj(n).squeeze(1)


def alignment(durations: torch.Tensor) -> torch.Tensor:
    """[T, F], token i covering durations[i] frames."""
    frames = int(durations.sum())
    matrix = torch.zeros(durations.shape[0], frames)
    indices = torch.repeat_interleave(torch.arange(durations.shape[0]), durations)
    matrix[indices, torch.arange(frames)] = 1
    return matrix


# --- source, residual blocks, decoder -------------------------------------------------------

class AdaINResBlock1(nn.Module):
    def __init__(self, channels: int, kernel: int, dilations: Sequence[int], style: int, affine: bool = False) -> None:
        super().__init__()
        pad = lambda d: (kernel * d - d) // 2
        self.convs1 = nn.ModuleList([weight_norm(nn.Conv1d(channels, channels, kernel, 1, dilation=d, padding=pad(d)))
                                     for d in dilations])
        self.convs2 = nn.ModuleList([weight_norm(nn.Conv1d(channels, channels, kernel, 1, dilation=1, padding=pad(1)))
                                     for _ in dilations])
        self.adain1 = nn.ModuleList([AdaIN1d(style, channels, affine) for _ in dilations])
        self.adain2 = nn.ModuleList([AdaIN1d(style, channels, affine) for _ in dilations])
        self.alpha1 = nn.ParameterList([nn.Parameter(torch.ones(1, channels, 1)) for _ in dilations])
        self.alpha2 = nn.ParameterList([nn.Parameter(torch.ones(1, channels, 1)) for _ in dilations])

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        for c1, c2, n1, n2, a1, a2 in zip(self.convs1, self.convs2, self.adain1, self.adain2, self.alpha1, self.alpha2):
            xt = n1(x, s)
            xt = xt + (1 / a1) * (torch.sin(a1 * xt) ** 2)
            xt = c1(xt)
            xt = n2(xt, s)
            xt = xt + (1 / a2) * (torch.sin(a2 * xt) ** 2)
            x = c2(xt) + x
        return x


class SourceModule(nn.Module):
    """The harmonic source; `phases` [B, 9] (the first zero) and `noise` [B, L, 9] are the draws."""

    def __init__(self, harmonics: int = 9, upsample: int = 300, sample_rate: int = 24000) -> None:
        super().__init__()
        self.l_linear = nn.Linear(harmonics, 1)
        self.harmonics = harmonics
        self.upsample = upsample
        self.sample_rate = sample_rate

    def forward(self, f0: torch.Tensor, phases: torch.Tensor, noise: torch.Tensor) -> torch.Tensor:
        f0 = functional.interpolate(f0[:, None], scale_factor=self.upsample).transpose(1, 2)  # [B, L, 1]
        fn = f0 * torch.arange(1, self.harmonics + 1, dtype=torch.float32)[None, None]
        rad = (fn / self.sample_rate) % 1
        rad[:, 0, :] = rad[:, 0, :] + phases
        rad = functional.interpolate(rad.transpose(1, 2), scale_factor=1 / self.upsample, mode="linear").transpose(1, 2)
        phase = torch.cumsum(rad, dim=1) * 2 * torch.pi
        phase = functional.interpolate(phase.transpose(1, 2) * self.upsample, scale_factor=self.upsample,
                                       mode="linear").transpose(1, 2)
        sines = torch.sin(phase) * 0.1
        uv = (f0 > 10).float()
        sines = sines * uv + (uv * 0.003 + (1 - uv) * 0.1 / 3) * noise
        return torch.tanh(self.l_linear(sines)).transpose(1, 2)  # [B, 1, L]


@dataclass
class DecoderWidths:
    """The widths the publishers' decoders fix (1024, 512, 64); tests shrink them."""
    encode: int = 1024
    residual: int = 64


class Decoder(nn.Module):
    """F0_conv, N_conv, encode, asr_res, decode; the generator is set by the family."""

    def __init__(self, dim_in: int, style: int, out: int, widths: DecoderWidths, affine: bool = False) -> None:
        super().__init__()
        w, r = widths.encode, widths.residual
        self.encode = AdainResBlk1d(dim_in + 2, w, style, affine=affine)
        self.decode = nn.ModuleList([AdainResBlk1d(w + 2 + r, w, style, affine=affine) for _ in range(3)]
                                    + [AdainResBlk1d(w + 2 + r, out, style, upsample=True, affine=affine)])
        self.F0_conv = weight_norm(nn.Conv1d(1, 1, kernel_size=3, stride=2, groups=1, padding=1))
        self.N_conv = weight_norm(nn.Conv1d(1, 1, kernel_size=3, stride=2, groups=1, padding=1))
        self.asr_res = nn.Sequential(weight_norm(nn.Conv1d(dim_in, r, kernel_size=1)))

    def front(self, asr: torch.Tensor, f0_curve: torch.Tensor, n: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        f0 = self.F0_conv(f0_curve.unsqueeze(1))
        n = self.N_conv(n.unsqueeze(1))
        x = self.encode(torch.cat([asr, f0, n], dim=1), s)
        asr_res = self.asr_res(asr)
        for block in self.decode:
            x = block(torch.cat([x, asr_res, f0, n], dim=1), s)
        return x


# --- Kokoro -------------------------------------------------------------------------------

@dataclass
class KokoroConfig:
    """config.json's values; the last three are the publisher's fixed widths, shrunk in tests."""
    n_token: int = 178
    hidden_dim: int = 512
    style_dim: int = 128
    n_layer: int = 3
    max_dur: int = 50
    text_encoder_kernel_size: int = 5
    plbert: AlbertConfig = field(default_factory=AlbertConfig)
    upsample_rates: Tuple[int, ...] = (10, 6)
    upsample_kernel_sizes: Tuple[int, ...] = (20, 12)
    upsample_initial_channel: int = 512
    resblock_kernel_sizes: Tuple[int, ...] = (3, 7, 11)
    resblock_dilation_sizes: Tuple[Tuple[int, ...], ...] = ((1, 3, 5), (1, 3, 5), (1, 3, 5))
    gen_istft_n_fft: int = 20
    gen_istft_hop_size: int = 5
    decoder: DecoderWidths = field(default_factory=DecoderWidths)
    affine_instance_norm: bool = False


class KokoroGenerator(nn.Module):
    def __init__(self, c: KokoroConfig) -> None:
        super().__init__()
        style = c.style_dim
        self.c = c
        upsample = math.prod(c.upsample_rates) * c.gen_istft_hop_size
        self.m_source = SourceModule(9, upsample)
        self.noise_convs = nn.ModuleList()
        self.noise_res = nn.ModuleList()
        self.ups = nn.ModuleList()
        self.resblocks = nn.ModuleList()
        for i, (u, k) in enumerate(zip(c.upsample_rates, c.upsample_kernel_sizes)):
            ch_in, ch = c.upsample_initial_channel // 2 ** i, c.upsample_initial_channel // 2 ** (i + 1)
            self.ups.append(weight_norm(nn.ConvTranspose1d(ch_in, ch, k, u, padding=(k - u) // 2)))
            if i + 1 < len(c.upsample_rates):
                stride = math.prod(c.upsample_rates[i + 1:])
                self.noise_convs.append(nn.Conv1d(c.gen_istft_n_fft + 2, ch, stride * 2, stride, (stride + 1) // 2))
                self.noise_res.append(AdaINResBlock1(ch, 7, (1, 3, 5), style, c.affine_instance_norm))
            else:
                self.noise_convs.append(nn.Conv1d(c.gen_istft_n_fft + 2, ch, 1))
                self.noise_res.append(AdaINResBlock1(ch, 11, (1, 3, 5), style, c.affine_instance_norm))
            for kernel, dilations in zip(c.resblock_kernel_sizes, c.resblock_dilation_sizes):
                self.resblocks.append(AdaINResBlock1(ch, kernel, dilations, style, c.affine_instance_norm))
        self.conv_post = weight_norm(nn.Conv1d(ch, c.gen_istft_n_fft + 2, 7, 1, padding=3))
        self.register_buffer("window", torch.hann_window(c.gen_istft_n_fft, periodic=True), persistent=False)

    def stft(self, x: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
        spectrum = torch.stft(x, self.c.gen_istft_n_fft, self.c.gen_istft_hop_size, self.c.gen_istft_n_fft,
                              window=self.window, return_complex=True)
        return torch.abs(spectrum), torch.angle(spectrum)

    def istft(self, magnitude: torch.Tensor, phase: torch.Tensor) -> torch.Tensor:
        return torch.istft(magnitude * torch.exp(phase * 1j), self.c.gen_istft_n_fft, self.c.gen_istft_hop_size,
                           self.c.gen_istft_n_fft, window=self.window)

    def spectrum(self, f0: torch.Tensor, phases: torch.Tensor, noise: torch.Tensor) -> torch.Tensor:
        magnitude, phase = self.stft(self.m_source(f0, phases, noise).squeeze(1))
        return torch.cat([magnitude, phase], dim=1)

    def sources(self, spectrum: torch.Tensor, s: torch.Tensor) -> List[torch.Tensor]:
        return [res(conv(spectrum), s) for conv, res in zip(self.noise_convs, self.noise_res)]

    def x_pre(self, x: torch.Tensor, s: torch.Tensor, sources: List[torch.Tensor]) -> torch.Tensor:
        count = len(self.c.resblock_kernel_sizes)
        for i, up in enumerate(self.ups):
            x = up(functional.leaky_relu(x, 0.1))
            if i == len(self.ups) - 1:
                x = functional.pad(x, (1, 0), mode="reflect")
            x = x + sources[i]
            xs = None
            for j in range(count):
                y = self.resblocks[i * count + j](x, s)
                xs = y if xs is None else xs + y
            x = xs / count
        return self.conv_post(functional.leaky_relu(x))

    def tail(self, x: torch.Tensor) -> torch.Tensor:
        bins = self.c.gen_istft_n_fft // 2 + 1
        return self.istft(torch.exp(x[:, :bins]), torch.sin(x[:, bins:]))


class KokoroDecoder(Decoder):
    def __init__(self, c: KokoroConfig) -> None:
        super().__init__(c.hidden_dim, c.style_dim, c.upsample_initial_channel, c.decoder, c.affine_instance_norm)
        self.generator = KokoroGenerator(c)


class KModel(nn.Module):
    """The five modules a Kokoro checkpoint holds."""

    def __init__(self, c: KokoroConfig) -> None:
        super().__init__()
        self.c = c
        self.bert = Albert(c.plbert)
        self.bert_encoder = nn.Linear(c.plbert.hidden_size, c.hidden_dim)
        self.predictor = ProsodyPredictor(c.style_dim, c.hidden_dim, c.n_layer, c.max_dur, c.affine_instance_norm)
        self.text_encoder = TextEncoder(c.hidden_dim, c.text_encoder_kernel_size, c.n_layer, c.n_token)
        self.decoder = KokoroDecoder(c)

    @torch.no_grad()
    def forward_with_tokens(self, ids: torch.Tensor, ref_s: torch.Tensor, speed: float = 1.0,
                            draws: Optional[Tuple[torch.Tensor, torch.Tensor]] = None) -> Dict[str, torch.Tensor]:
        """Every intermediate the stages return, and the audio; `draws` the source's
        (phases, noise), else random."""
        out: Dict[str, torch.Tensor] = {}
        bert_dur = self.bert(ids)
        d_en = self.bert_encoder(bert_dur).transpose(-1, -2)
        out["bert_dur"] = d_en.transpose(-1, -2)
        s = ref_s[:, 128:]
        d, logits = self.predictor.durations(d_en, s)
        duration = torch.sigmoid(logits).sum(dim=-1) / speed
        pred_dur = torch.round(duration).clamp(min=1).long().squeeze()
        out.update(duration=duration, d=d, pred_dur=pred_dur)
        aln = alignment(pred_dur)
        en = d.transpose(-1, -2) @ aln
        f0, n = self.predictor.F0Ntrain(en, s)
        t_en = self.text_encoder(ids)
        asr = t_en @ aln
        out.update(t_en=t_en, en=en, asr=asr, F0=f0, N=n)
        timbre = ref_s[:, :128]
        generator = self.decoder.generator
        if draws is None:
            phases = torch.rand(1, 9)
            phases[:, 0] = 0
            draws = (phases, torch.randn(1, f0.shape[1] * generator.m_source.upsample, 9))
        spectrum = generator.spectrum(f0, *draws)
        sources = generator.sources(spectrum, timbre)
        x = self.decoder.front(asr, f0, n, timbre)
        x_pre = generator.x_pre(x, timbre, sources)
        out.update(spectrum=spectrum, x_source_0=sources[0], x_source_1=sources[1], x_pre=x_pre,
                   audio=generator.tail(x_pre))
        return out


# --- StyleTTS2 ----------------------------------------------------------------------------

class LearnedDownSample(nn.Module):
    def __init__(self, dim_in: int) -> None:
        super().__init__()
        self.conv = spectral_norm(nn.Conv2d(dim_in, dim_in, kernel_size=3, stride=2, groups=dim_in, padding=1))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.conv(x)


def half(x: torch.Tensor) -> torch.Tensor:
    if x.shape[-1] % 2 != 0:
        x = torch.cat([x, x[..., -1].unsqueeze(-1)], dim=-1)
    return functional.avg_pool2d(x, 2)


class ResBlk(nn.Module):
    def __init__(self, dim_in: int, dim_out: int) -> None:
        super().__init__()
        self.learned_sc = dim_in != dim_out
        self.conv1 = spectral_norm(nn.Conv2d(dim_in, dim_in, 3, 1, 1))
        self.conv2 = spectral_norm(nn.Conv2d(dim_in, dim_out, 3, 1, 1))
        self.downsample_res = LearnedDownSample(dim_in)
        if self.learned_sc:
            self.conv1x1 = spectral_norm(nn.Conv2d(dim_in, dim_out, 1, 1, 0, bias=False))

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        shortcut = half(self.conv1x1(x) if self.learned_sc else x)
        r = self.conv2(functional.leaky_relu(self.downsample_res(self.conv1(functional.leaky_relu(x, 0.2))), 0.2))
        return (shortcut + r) / math.sqrt(2)


class StyleEncoder(nn.Module):
    def __init__(self, dim_in: int = 64, style: int = 128, max_conv_dim: int = 512) -> None:
        super().__init__()
        blocks: List[nn.Module] = [spectral_norm(nn.Conv2d(1, dim_in, 3, 1, 1))]
        for _ in range(4):
            dim_out = min(dim_in * 2, max_conv_dim)
            blocks.append(ResBlk(dim_in, dim_out))
            dim_in = dim_out
        blocks += [nn.LeakyReLU(0.2), spectral_norm(nn.Conv2d(dim_out, dim_out, 5, 1, 0)), nn.AdaptiveAvgPool2d(1),
                   nn.LeakyReLU(0.2)]
        self.shared = nn.Sequential(*blocks)
        self.unshared = nn.Linear(dim_out, style)

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.unshared(self.shared(x).flatten(1))


class HifiganGenerator(nn.Module):
    def __init__(self, style: int, initial: int, rates: Sequence[int], kernels: Sequence[int],
                 resblock_kernels: Sequence[int], dilations: Sequence[Sequence[int]],
                 widths: Optional[Sequence[int]] = None) -> None:
        super().__init__()
        self.count = len(resblock_kernels)
        self.m_source = SourceModule(9, math.prod(rates))
        self.ups = nn.ModuleList()
        self.noise_convs = nn.ModuleList()
        self.noise_res = nn.ModuleList()
        self.resblocks = nn.ModuleList()
        self.alphas = nn.ParameterList([nn.Parameter(torch.ones(1, initial, 1))])
        # The publisher halves the width at every step; tests give narrower ones.
        widths = [initial] + list(widths or [initial // 2 ** (i + 1) for i in range(len(rates))])
        for i, (u, k) in enumerate(zip(rates, kernels)):
            ch = widths[i + 1]
            self.ups.append(weight_norm(nn.ConvTranspose1d(widths[i], ch, k, u, padding=u // 2 + u % 2,
                                                           output_padding=u % 2)))
            self.alphas.append(nn.Parameter(torch.ones(1, ch, 1)))
            if i + 1 < len(rates):
                stride = math.prod(rates[i + 1:])
                self.noise_convs.append(nn.Conv1d(1, ch, stride * 2, stride, (stride + 1) // 2))
                self.noise_res.append(AdaINResBlock1(ch, 7, (1, 3, 5), style))
            else:
                self.noise_convs.append(nn.Conv1d(1, ch, 1))
                self.noise_res.append(AdaINResBlock1(ch, 11, (1, 3, 5), style))
            for kernel, d in zip(resblock_kernels, dilations):
                self.resblocks.append(AdaINResBlock1(ch, kernel, d, style))
        self.conv_post = weight_norm(nn.Conv1d(ch, 1, 7, 1, padding=3))

    def forward(self, x: torch.Tensor, s: torch.Tensor, har: torch.Tensor) -> torch.Tensor:
        for i, up in enumerate(self.ups):
            x = x + (1 / self.alphas[i]) * (torch.sin(self.alphas[i] * x) ** 2)
            xs = self.noise_res[i](self.noise_convs[i](har), s)
            x = up(x) + xs
            total = None
            for j in range(self.count):
                y = self.resblocks[i * self.count + j](x, s)
                total = y if total is None else total + y
            x = total / self.count
        a = self.alphas[-1]
        x = x + (1 / a) * (torch.sin(a * x) ** 2)
        return torch.tanh(self.conv_post(x))


class HifiganDecoder(Decoder):
    def __init__(self, dim_in: int, style: int, widths: DecoderWidths, initial: int, rates, kernels,
                 resblock_kernels, dilations, generator_widths=None) -> None:
        super().__init__(dim_in, style, initial, widths)
        self.generator = HifiganGenerator(style, initial, rates, kernels, resblock_kernels, dilations,
                                          generator_widths)


class LearnedPositionalEmbedding(nn.Module):
    def __init__(self, dim: int) -> None:
        super().__init__()
        self.weights = nn.Parameter(torch.randn(dim // 2))

    def forward(self, t: torch.Tensor) -> torch.Tensor:
        f = t[:, None] * self.weights[None, :] * 2 * math.pi
        return torch.cat([t[:, None], f.sin(), f.cos()], dim=-1)


class StyleAttention(nn.Module):
    def __init__(self, features: int, style: int, heads: int, head_features: int) -> None:
        super().__init__()
        self.heads = heads
        self.scale = head_features ** -0.5
        mid = heads * head_features
        self.norm = AdaLayerNorm(style, features)
        self.norm_context = AdaLayerNorm(style, features)
        self.to_q = nn.Linear(features, mid, bias=False)
        self.to_kv = nn.Linear(features, mid * 2, bias=False)
        self.attention = nn.Module()
        self.attention.to_out = nn.Linear(mid, features)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        b, n, _ = x.shape
        q = self.to_q(self.norm(x, s))
        k, v = self.to_kv(self.norm_context(x, s)).chunk(2, dim=-1)
        q, k, v = (y.view(b, n, self.heads, -1).transpose(1, 2) for y in (q, k, v))
        out = ((q @ k.transpose(-1, -2)) * self.scale).softmax(-1) @ v
        return self.attention.to_out(out.transpose(1, 2).reshape(b, n, -1))


class StyleTransformerBlock(nn.Module):
    def __init__(self, features: int, style: int, heads: int, head_features: int, multiplier: int) -> None:
        super().__init__()
        self.attention = StyleAttention(features, style, heads, head_features)
        self.feed_forward = nn.Sequential(nn.Linear(features, features * multiplier), nn.GELU(),
                                          nn.Linear(features * multiplier, features))

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        x = self.attention(x, s) + x
        return self.feed_forward(x) + x


class StyleTransformer1d(nn.Module):
    def __init__(self, channels: int = 256, context_embedding: int = 768, context_features: int = 256,
                 layers: int = 3, heads: int = 8, head_features: int = 64, multiplier: int = 2) -> None:
        super().__init__()
        features = channels + context_embedding
        mapping = features
        self.blocks = nn.ModuleList([StyleTransformerBlock(features, context_features, heads, head_features, multiplier)
                                     for _ in range(layers)])
        self.to_out = nn.Sequential(nn.Identity(), nn.Conv1d(features, channels, 1))
        self.to_time = nn.Sequential(nn.Sequential(LearnedPositionalEmbedding(channels), nn.Linear(channels + 1, mapping)),
                                     nn.GELU())
        self.to_features = nn.Sequential(nn.Linear(context_features, mapping), nn.GELU())
        self.to_mapping = nn.Sequential(nn.Linear(mapping, mapping), nn.GELU(), nn.Linear(mapping, mapping), nn.GELU())
        self.fixed_embedding = nn.Module()
        self.fixed_embedding.embedding = nn.Embedding(512, context_embedding)

    def forward(self, x: torch.Tensor, time: torch.Tensor, embedding: torch.Tensor,
                features: torch.Tensor) -> torch.Tensor:
        mapping = self.to_mapping(self.to_time(time) + self.to_features(features))
        x = torch.cat([x.expand(-1, embedding.shape[1], -1), embedding], dim=-1)
        mapping = mapping.unsqueeze(1).expand(-1, embedding.shape[1], -1)
        for block in self.blocks:
            x = block(x + mapping, features)
        x = x.mean(dim=1).unsqueeze(1).transpose(1, 2)
        return self.to_out(x).transpose(1, 2)


class DiffusionWrapper(nn.Module):
    """The `diffusion` entry: the transformer under `diffusion.net.` and again under `unet.`."""

    def __init__(self, net: StyleTransformer1d) -> None:
        super().__init__()
        self.diffusion = nn.Module()
        self.diffusion.net = net
        self.unet = net


def karras_sigmas(steps: int = 5, sigma_min: float = 1e-4, sigma_max: float = 3.0, rho: float = 9.0) -> torch.Tensor:
    rho_inv = 1.0 / rho
    i = torch.arange(steps, dtype=torch.float32)
    sigmas = (sigma_max ** rho_inv + (i / (steps - 1)) * (sigma_min ** rho_inv - sigma_max ** rho_inv)) ** rho
    return functional.pad(sigmas, pad=(0, 1), value=0.0)


def sample_style(net: StyleTransformer1d, sigma_data: float, noise: torch.Tensor, noises: torch.Tensor,
                 embedding: torch.Tensor, features: torch.Tensor) -> torch.Tensor:
    """The ADPM2 sampler over the Karras schedule, `noises[i]` the draw of step i."""
    def denoise(x: torch.Tensor, sigma: torch.Tensor) -> torch.Tensor:
        c_skip = sigma_data ** 2 / (sigma ** 2 + sigma_data ** 2)
        c_out = sigma * sigma_data * (sigma_data ** 2 + sigma ** 2) ** -0.5
        c_in = (sigma ** 2 + sigma_data ** 2) ** -0.5
        c_noise = torch.log(sigma) * 0.25
        return c_skip * x + c_out * net(c_in * x, c_noise.reshape(1), embedding, features)

    sigmas = karras_sigmas()
    x = sigmas[0] * noise
    for i in range(len(sigmas) - 2):
        sigma, sigma_next = sigmas[i], sigmas[i + 1]
        sigma_up = torch.sqrt(sigma_next ** 2 * (sigma ** 2 - sigma_next ** 2) / sigma ** 2)
        sigma_down = torch.sqrt(sigma_next ** 2 - sigma_up ** 2)
        sigma_mid = (sigma + sigma_down) / 2
        d = (x - denoise(x, sigma)) / sigma
        x_mid = x + d * (sigma_mid - sigma)
        d_mid = (x_mid - denoise(x_mid, sigma_mid)) / sigma_mid
        x = x + d_mid * (sigma_down - sigma) + noises[i] * sigma_up
    return x


@dataclass
class StyleTTS2Config:
    hidden_dim: int = 512
    style_dim: int = 128
    n_layer: int = 3
    max_dur: int = 50
    n_token: int = 178
    dim_in: int = 64
    max_conv_dim: int = 512
    plbert: AlbertConfig = field(default_factory=AlbertConfig)
    upsample_initial_channel: int = 512
    upsample_rates: Tuple[int, ...] = (10, 5, 3, 2)
    upsample_kernel_sizes: Tuple[int, ...] = (20, 10, 6, 4)
    resblock_kernel_sizes: Tuple[int, ...] = (3, 7, 11)
    resblock_dilation_sizes: Tuple[Tuple[int, ...], ...] = ((1, 3, 5), (1, 3, 5), (1, 3, 5))
    diffusion_layers: int = 3
    diffusion_heads: int = 8
    diffusion_head_features: int = 64
    diffusion_multiplier: int = 2
    sigma_data: float = 0.2
    decoder: DecoderWidths = field(default_factory=DecoderWidths)
    generator_widths: Optional[Tuple[int, ...]] = None  # None: halving at every upsampling


class StyleTTS2(nn.Module):
    """The modules of a LibriTTS checkpoint's `net` that inference uses."""

    def __init__(self, c: StyleTTS2Config) -> None:
        super().__init__()
        self.c = c
        self.bert = Albert(c.plbert)
        self.bert_encoder = nn.Linear(c.plbert.hidden_size, c.hidden_dim)
        self.text_encoder = TextEncoder(c.hidden_dim, 5, c.n_layer, c.n_token)
        self.predictor = ProsodyPredictor(c.style_dim, c.hidden_dim, c.n_layer, c.max_dur)
        self.style_encoder = StyleEncoder(c.dim_in, c.style_dim, c.max_conv_dim)
        self.predictor_encoder = StyleEncoder(c.dim_in, c.style_dim, c.max_conv_dim)
        self.decoder = HifiganDecoder(c.hidden_dim, c.style_dim, c.decoder, c.upsample_initial_channel,
                                      c.upsample_rates, c.upsample_kernel_sizes, c.resblock_kernel_sizes,
                                      c.resblock_dilation_sizes, c.generator_widths)
        self.diffusion = DiffusionWrapper(StyleTransformer1d(
            2 * c.style_dim, c.plbert.hidden_size, 2 * c.style_dim, c.diffusion_layers, c.diffusion_heads,
            c.diffusion_head_features, c.diffusion_multiplier))

    def ref_s(self, mel: torch.Tensor) -> torch.Tensor:
        return torch.cat([self.style_encoder(mel), self.predictor_encoder(mel)], dim=1)

    @torch.no_grad()
    def inference(self, ids: torch.Tensor, ref_s: torch.Tensor, noise: torch.Tensor, noises: torch.Tensor,
                  phases: torch.Tensor, source_noise: Optional[torch.Tensor] = None, alpha: float = 0.3,
                  beta: float = 0.7, durations: Optional[torch.Tensor] = None) -> Dict[str, torch.Tensor]:
        """The notebook's inference with the given draws; `durations` replaces the rounded
        prediction when given (to compare later stages on equal frame counts)."""
        out: Dict[str, torch.Tensor] = {}
        t_en = self.text_encoder(ids)
        bert_dur = self.bert(ids)
        d_en = self.bert_encoder(bert_dur).transpose(-1, -2)
        s_pred = sample_style(self.diffusion.diffusion.net, self.c.sigma_data, noise, noises, bert_dur,
                              ref_s).squeeze(1)
        ref = alpha * s_pred[:, :128] + (1 - alpha) * ref_s[:, :128]
        s = beta * s_pred[:, 128:] + (1 - beta) * ref_s[:, 128:]
        d, logits = self.predictor.durations(d_en, s)
        pred = torch.round(torch.sigmoid(logits).sum(dim=-1)).clamp(min=1).long().squeeze(0)
        out.update(t_en=t_en, bert_dur=bert_dur, d_en=d_en, s_pred=s_pred, d=d, logits=logits, pred_dur=pred)
        aln = alignment(pred if durations is None else durations)
        en = d.transpose(-1, -2) @ aln
        asr = t_en @ aln
        en = torch.cat([en[:, :, :1], en[:, :, :-1]], dim=2)
        asr = torch.cat([asr[:, :, :1], asr[:, :, :-1]], dim=2)
        f0, n = self.predictor.F0Ntrain(en, s)
        generator = self.decoder.generator
        if source_noise is None:
            source_noise = torch.randn(1, f0.shape[1] * generator.m_source.upsample, 9)
        har = generator.m_source(f0, phases, source_noise)
        x = self.decoder.front(asr, f0, n, ref)
        wave = generator(x, ref, har).reshape(1, -1)
        out.update(en=en, asr=asr, f0=f0, n=n, har=har, x_pre=x, waveform=wave, ref=ref, s=s)
        return out
