"""The FastConformer encoder every NVIDIA family has: striding subsampling, then conformer
layers with relative-position self-attention. Built from nn.Linear layers so that dynamic
quantization reaches them. A family that feeds the layers frames of its own (a diarizer's
memory of earlier subsampled frames) calls `pre_encode` and `run_layers` apart."""
from __future__ import annotations

import copy
import gc
import math
from typing import Dict, Optional, Tuple

import torch
from torch import Tensor, nn

from model_convert.int8_linear import quantize_linear_layers
from model_convert.nemo.config import EncoderSettings
from model_convert.weights import Weights

LAYER_NORM_EPS = 1e-5
BATCH_NORM_EPS = 1e-5


class FeedForward(nn.Module):
    def __init__(self, d_model: int, hidden: int) -> None:
        super().__init__()
        self.linear1 = nn.Linear(d_model, hidden)
        self.linear2 = nn.Linear(hidden, d_model)

    def forward(self, x: Tensor) -> Tensor:
        return self.linear2(nn.functional.silu(self.linear1(x)))


class RelPositionAttention(nn.Module):
    def __init__(self, d_model: int, heads: int) -> None:
        super().__init__()
        self.heads = heads
        self.d_k = d_model // heads
        # q, k and v in one matrix product. The scores' 1/sqrt(d_k) is applied to the query
        # (the position biases come pre-scaled), not folded into its rows: the int8 form has
        # one weight scale for the fused matrix, and smaller query rows would get few levels.
        self.scale = 1.0 / math.sqrt(self.d_k)
        self.linear_qkv = nn.Linear(d_model, 3 * d_model)
        self.linear_out = nn.Linear(d_model, d_model)
        self.linear_pos = nn.Linear(d_model, d_model, bias=False)
        self.pos_bias_u = nn.Parameter(torch.zeros(heads, self.d_k))
        self.pos_bias_v = nn.Parameter(torch.zeros(heads, self.d_k))
        # linear_pos of the longest window's relative positions, made once by
        # prepare_positions; a shorter window's are the middle rows. Empty until then.
        self.register_buffer("position_projection", torch.zeros(0, d_model), persistent=False)

    @torch.jit.export
    def prepare_positions(self, pos_emb: Tensor) -> None:
        self.position_projection = self.linear_pos(pos_emb)[0]

    def positions(self, pos_emb: Tensor) -> Tensor:
        rows = pos_emb.size(1)
        prepared = self.position_projection
        if prepared.size(0) >= rows:
            start = (prepared.size(0) - rows) // 2
            return prepared[start:start + rows].unsqueeze(0)
        return self.linear_pos(pos_emb)

    def load(self, weights: Weights, prefix: str) -> None:
        d = self.heads * self.d_k
        with torch.no_grad():
            parts = [weights.get(prefix + f"linear_{name}.{kind}", [d, d] if kind == "weight" else [d])
                     for kind in ("weight", "bias") for name in ("q", "k", "v")]
            self.linear_qkv.weight.copy_(torch.cat(parts[:3]))
            self.linear_qkv.bias.copy_(torch.cat(parts[3:]))
            self.pos_bias_u.copy_(weights.get(prefix + "pos_bias_u", self.pos_bias_u.shape) * self.scale)
            self.pos_bias_v.copy_(weights.get(prefix + "pos_bias_v", self.pos_bias_v.shape) * self.scale)
        weights.load_into(self.linear_out, prefix + "linear_out.")
        weights.load_into(self.linear_pos, prefix + "linear_pos.")

    def forward(self, x: Tensor, pos_emb: Tensor, blocked: Optional[Tensor]) -> Tensor:
        batch, time = x.size(0), x.size(1)
        qkv = self.linear_qkv(x).reshape(batch, time, 3, self.heads, self.d_k).transpose(1, 3)
        q, k, v = qkv[:, :, 0] * self.scale, qkv[:, :, 1], qkv[:, :, 2]  # [batch, heads, time, d_k]
        p = self.positions(pos_emb).reshape(1, -1, self.heads, self.d_k).transpose(1, 2)
        ac = torch.matmul(q + self.pos_bias_u.unsqueeze(1), k.transpose(-2, -1))
        bd = torch.matmul(q + self.pos_bias_v.unsqueeze(1), p.transpose(-2, -1))
        # Relative shift: row i, column j ends up holding relative position i - j.
        bd = nn.functional.pad(bd, [1, 0])
        bd = bd.reshape(batch, self.heads, -1, time)[:, :, 1:].reshape(batch, self.heads, time, 2 * time - 1)
        scores = ac + bd[:, :, :, :time]
        if blocked is None:
            weights = torch.softmax(scores, dim=-1)
        else:
            mask = blocked.unsqueeze(1)
            weights = torch.softmax(scores.masked_fill(mask, -10000.0), dim=-1).masked_fill(mask, 0.0)
        context = torch.matmul(weights, v).transpose(1, 2).reshape(batch, time, self.heads * self.d_k)
        return self.linear_out(context)


def load_pointwise(weights: Weights, prefix: str, first: nn.Linear, second: nn.Linear, bias: bool) -> None:
    """A convolution module's pointwise_conv1 and pointwise_conv2 ([rows, columns, 1]) into
    `first` and `second`, linear layers over the channels (their biases where `bias`)."""
    for layer, name in ((first, "pointwise_conv1"), (second, "pointwise_conv2")):
        rows, columns = layer.weight.shape
        layer.weight.copy_(weights.get(prefix + name + ".weight", [rows, columns, 1]).reshape(rows, columns))
        if bias:
            layer.bias.copy_(weights.get(prefix + name + ".bias", [rows]))


def fold_batch_norm(weights: Weights, norm: str, depthwise: Tensor, offset: Tensor) -> Tuple[Tensor, Tensor]:
    """The weight [d, 1, kernel] and bias [d] of a depthwise convolution with the batch norm
    after it (`norm`, its prefix) folded in."""
    d = depthwise.size(0)
    gain = weights.get(norm + "weight", [d]) / torch.sqrt(weights.get(norm + "running_var", [d]) + BATCH_NORM_EPS)
    bias = (offset - weights.get(norm + "running_mean", [d])) * gain + weights.get(norm + "bias", [d])
    return depthwise * gain.reshape(d, 1, 1), bias


class ConvModule(nn.Module):
    """Pointwise convolutions as linear layers over the channels, so int8 reaches them and the
    frames stay time-major; the batch norm is folded into the depthwise convolution."""

    def __init__(self, d_model: int, kernel: int) -> None:
        super().__init__()
        self.pointwise_conv1 = nn.Linear(d_model, 2 * d_model)
        self.depthwise_conv = nn.Conv1d(d_model, d_model, kernel, padding=(kernel - 1) // 2, groups=d_model)
        self.pointwise_conv2 = nn.Linear(d_model, d_model)

    def load(self, weights: Weights, prefix: str) -> None:
        d, kernel = self.depthwise_conv.out_channels, self.depthwise_conv.kernel_size[0]
        with torch.no_grad():
            load_pointwise(weights, prefix, self.pointwise_conv1, self.pointwise_conv2, bias=True)
            folded = fold_batch_norm(weights, prefix + "batch_norm.",
                                     weights.get(prefix + "depthwise_conv.weight", [d, 1, kernel]),
                                     weights.get(prefix + "depthwise_conv.bias", [d]))
            self.depthwise_conv.weight.copy_(folded[0])
            self.depthwise_conv.bias.copy_(folded[1])

    def forward(self, x: Tensor, padding: Optional[Tensor]) -> Tensor:
        x = nn.functional.glu(self.pointwise_conv1(x), dim=-1)
        if padding is not None:
            x = x.masked_fill(padding.unsqueeze(2), 0.0)
        x = nn.functional.silu(self.depthwise_conv(x.transpose(1, 2))).transpose(1, 2)
        return self.pointwise_conv2(x)


class ConformerLayer(nn.Module):
    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        d = settings.d_model
        self.norm_feed_forward1 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward1 = FeedForward(d, settings.ff_hidden)
        self.norm_self_att = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.self_attn = RelPositionAttention(d, settings.heads)
        self.norm_conv = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.conv = ConvModule(d, settings.conv_kernel)
        self.norm_feed_forward2 = nn.LayerNorm(d, eps=LAYER_NORM_EPS)
        self.feed_forward2 = FeedForward(d, settings.ff_hidden)
        self.norm_out = nn.LayerNorm(d, eps=LAYER_NORM_EPS)

    def load(self, weights: Weights, prefix: str) -> None:
        for name, module in self.named_children():
            if isinstance(module, (RelPositionAttention, ConvModule)):
                module.load(weights, prefix + name + ".")
            else:
                weights.load_into(module, prefix + name + ".")

    def forward(self, x: Tensor, pos_emb: Tensor, blocked: Optional[Tensor], padding: Optional[Tensor]) -> Tensor:
        x = x + 0.5 * self.feed_forward1(self.norm_feed_forward1(x))
        x = x + self.self_attn(self.norm_self_att(x), pos_emb, blocked)
        x = x + self.conv(self.norm_conv(x), padding)
        x = x + 0.5 * self.feed_forward2(self.norm_feed_forward2(x))
        return self.norm_out(x)


class Subsampling(nn.Module):
    """Three-by-three striding convolutions over time and frequency. Each one reaches a frame
    past the current valid length, so the time steps beyond it are zeroed before each, and at
    the end: padding after a recording then never reaches its last valid frames."""

    def __init__(self, settings: EncoderSettings) -> None:
        super().__init__()
        c = settings.subsampling_channels
        self.first = nn.Sequential(nn.Conv2d(1, c, 3, stride=2, padding=1), nn.ReLU())
        self.steps = nn.ModuleList([
            nn.Sequential(nn.Conv2d(c, c, 3, stride=2, padding=1, groups=c), nn.Conv2d(c, c, 1), nn.ReLU())
            for _ in range(settings.subsampling_steps - 1)])
        self.out = nn.Linear(c * settings.freq_after_subsampling, settings.d_model)

    def load(self, weights: Weights, prefix: str) -> None:
        # The checkpoint numbers the layers as one sequence, activations included.
        weights.load_into(self.first[0], prefix + "conv.0.")
        for index, step in enumerate(self.steps):
            weights.load_into(step[0], prefix + f"conv.{2 + 3 * index}.")
            weights.load_into(step[1], prefix + f"conv.{3 + 3 * index}.")
        weights.load_into(self.out, prefix + "out.")

    def forward(self, features: Tensor, length: Tensor):
        x = _keep_valid(features.transpose(1, 2).unsqueeze(1), length)
        length = _strided(length)
        x = _keep_valid(self.first(x), length)
        for step in self.steps:
            length = _strided(length)
            x = _keep_valid(step(x), length)
        b, c, t, f = x.size(0), x.size(1), x.size(2), x.size(3)
        return self.out(x.transpose(1, 2).reshape(b, t, c * f)), length


def _strided(length: Tensor) -> Tensor:
    """The valid length after one stride-2 convolution with kernel 3 and padding 1."""
    return torch.div(length - 1, 2, rounding_mode="floor") + 1


def _keep_valid(x: Tensor, length: Tensor) -> Tensor:
    """x [batch, channels, time, freq] with the time steps from `length` on zeroed; untouched
    (no work) when every step is valid."""
    time = x.size(2)
    if bool((length >= time).all()):
        return x
    valid = torch.arange(time, device=x.device).unsqueeze(0) < length.unsqueeze(1)
    return x * valid.to(x.dtype).reshape(x.size(0), 1, time, 1)


# The longest window the recognizers hand the encoder: 15 s of 16 kHz audio, 10 ms mel hops.
LONGEST_WINDOW_MEL_FRAMES = 15 * 100 + 1


def longest_window_frames(settings: EncoderSettings) -> int:
    frames = LONGEST_WINDOW_MEL_FRAMES
    for _ in range(settings.subsampling_steps):
        frames = (frames - 1) // 2 + 1
    return frames


def relative_positions(time: int, d_model: int) -> Tensor:
    """Sinusoids of relative positions time - 1 down to -(time - 1): [1, 2 time - 1, d]."""
    positions = torch.arange(time - 1, -time, -1, dtype=torch.float32).unsqueeze(1)
    rates = torch.exp(torch.arange(0, d_model, 2, dtype=torch.float32) * -(math.log(10000.0) / d_model))
    angles = positions * rates
    return torch.stack([torch.sin(angles), torch.cos(angles)], dim=2).reshape(1, 2 * time - 1, d_model)


class Encoder(nn.Module):
    def __init__(self, settings: EncoderSettings, window_frames: Optional[int] = None) -> None:
        """`window_frames`: the most subsampled frames a call hands the layers (by default
        those of the recognizers' longest window)."""
        super().__init__()
        self.pre_encode = Subsampling(settings)
        self.layers = nn.ModuleList([ConformerLayer(settings) for _ in range(settings.layers)])
        self.d_model = settings.d_model
        self.xscale = math.sqrt(settings.d_model) if settings.xscaling else 1.0
        self.subsampling_steps = settings.subsampling_steps
        self.window_frames = window_frames if window_frames is not None else longest_window_frames(settings)
        self.positions_at_load = True

    @torch.jit.export
    def prepare_constants(self) -> None:
        """Every layer's position projection for the longest window: the same for every
        call, so made once, when the model is loaded, instead of on each call (unless
        `project_positions_per_call` was applied)."""
        if not self.positions_at_load:
            return
        pos_emb = relative_positions(self.window_frames, self.d_model)
        for layer in self.layers:
            layer.self_attn.prepare_positions(pos_emb)

    def run_layers(self, x: Tensor, length: Tensor) -> Tensor:
        """Subsampled frames x [batch, time, d_model] (before the input scaling) of which
        `length` [batch] are valid, through the conformer layers."""
        x = x * self.xscale
        time = x.size(1)
        pos_emb = relative_positions(time, self.d_model)
        # Masks only when some frame is padding: a full window skips the masking work.
        blocked: Optional[Tensor] = None
        padding: Optional[Tensor] = None
        if bool((length < time).any()):
            valid = torch.arange(time).unsqueeze(0) < length.unsqueeze(1)
            blocked = ~(valid.unsqueeze(2) & valid.unsqueeze(1))
            padding = ~valid
        for layer in self.layers:
            x = layer(x, pos_emb, blocked, padding)
        return x

    def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
        mel = inputs["mel"].float()
        mel_length = inputs["mel_length"].long().reshape(-1)
        # Frames past the longest valid length would only meet masks, yet the int8 layers'
        # input ranges would span them: they are left out, and their outputs are zero. A
        # window padded after a short recording then computes what the bare recording does,
        # in a fraction of the time.
        frames = mel.size(2)
        longest = int(torch.clamp(mel_length.max(), min=1, max=frames).item())
        x, length = self.pre_encode(mel[:, :, :longest], mel_length)
        x = self.run_layers(x, length)
        time = x.size(1)
        out = x.transpose(1, 2)
        for _ in range(self.subsampling_steps):
            frames = (frames - 1) // 2 + 1
        if frames > time:
            out = nn.functional.pad(out, [0, frames - time])
        return {"encoder": out.contiguous(), "encoder_length": length.int()}


def build_encoder(settings: EncoderSettings, weights: Weights, window_frames: Optional[int] = None) -> Encoder:
    encoder = Encoder(settings, window_frames).eval()
    encoder.pre_encode.load(weights, "encoder.pre_encode.")
    for index, layer in enumerate(encoder.layers):
        layer.load(weights, f"encoder.layers.{index}.")
    return encoder


def project_positions_per_call(encoder: Encoder) -> Encoder:
    """`encoder`, made to compute its layers' position projections on each call instead of
    holding the longest window's from load: 37 MB for a 0.6B model, for about a tenth more of
    a window's time. For float32 weights, four times the int8 ones, which leave no room for
    them beside other runtimes' memory."""
    encoder.positions_at_load = False
    return encoder


def quantize_encoder(encoder: Encoder, inplace: bool = False) -> nn.Module:
    """int8 weights for every linear layer, a scale for each output's row, activations
    quantized on the fly (int8_linear.py). `inplace` replaces the float layers of `encoder`
    itself instead of a copy's.

    One conformer layer at a time, collecting the float layers it replaced before the next:
    the quantizer leaves them in reference cycles, which only the cycle collector frees, so
    quantizing the whole encoder at once held its float and int8 forms together."""
    target = encoder if inplace else copy.deepcopy(encoder)
    for part in [target.pre_encode, *target.layers]:
        quantize_linear_layers(part, inplace=True)
        gc.collect()
    return target
