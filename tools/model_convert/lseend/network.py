"""LS-EEND for one chunk of output frames at a time, its recurrent state passed in and out.
The retention has no decay and no rotary positions, so its recurrent step is a running sum
renormalised by the frame count: over a chunk of n frames with state (KV₀, s₀),
KV_t = (√s₀·KV₀ + Σ_{i≤t} v_i⊗k_i)/√(s₀ + t), which is computed for all t at once. In the
attractor decoder a frame whose valid mask is 0 counts neither in the sum nor in s (the
publisher runs no decoder step for the convolution's warm-up frames)."""
from __future__ import annotations

from typing import List, Tuple

import torch
import torch.nn.functional as F

from model_convert.errors import UnsupportedModel
from model_convert.weights import Weights

MELS = 23
CONTEXT = 7  # spliced mel frames on each side of a frame
SUBSAMPLING = 10  # mel frames per output frame
GROUP_NORM_EPS = 1e-6


def linear(weights: Weights, prefix: str) -> torch.nn.Linear:
    rows, columns = weights.shape(prefix + "weight")
    module = torch.nn.Linear(columns, rows)
    weights.load_into(module, prefix)
    return module


def layer_norm(weights: Weights, prefix: str) -> torch.nn.LayerNorm:
    module = torch.nn.LayerNorm(weights.shape(prefix + "weight")[0])
    weights.load_into(module, prefix)
    return module


def pointwise(weights: Weights, prefix: str) -> torch.nn.Linear:
    """A kernel-1 convolution as the linear layer it is."""
    out, channels, kernel = weights.shape(prefix + "weight")
    if kernel != 1:
        raise UnsupportedModel(f"tensor '{prefix}weight' has a kernel of {kernel}; 1 is needed")
    module = torch.nn.Linear(channels, out)
    with torch.no_grad():
        module.weight.copy_(weights.get(prefix + "weight")[:, :, 0])
        module.bias.copy_(weights.get(prefix + "bias", [out]))
    return module


def count(weights: Weights, pattern: str) -> int:
    found = 0
    while weights.has(pattern.format(found)):
        found += 1
    return found


def check_no_decay(weights: Weights, key: str, heads: int) -> None:
    decay = weights.get(key, [heads])
    if bool((decay != 0).any()):
        raise UnsupportedModel(f"tensor '{key}' holds a decay of {decay.tolist()}; only retention without decay "
                               "is supported")


class Retention(torch.nn.Module):
    """Multi-scale retention without decay over [B, n, width] with the state KV [B, heads,
    value, key] and the frame count s; frames weighted 0 leave the state as it is."""

    def __init__(self, weights: Weights, prefix: str, heads: int) -> None:
        super().__init__()
        self.q = linear(weights, prefix + "q_proj.")
        self.k = linear(weights, prefix + "k_proj.")
        self.v = linear(weights, prefix + "v_proj.")
        self.g = linear(weights, prefix + "g_proj.")
        self.out = linear(weights, prefix + "out_proj.")
        width = self.q.out_features
        if width % heads:
            raise UnsupportedModel(f"{heads} heads do not divide the retention width {width}")
        self.heads, self.size = heads, width // heads
        self.eps = GROUP_NORM_EPS

    def split(self, x: torch.Tensor) -> torch.Tensor:
        return x.reshape(x.size(0), x.size(1), self.heads, self.size).transpose(1, 2)

    def forward(self, x: torch.Tensor, kv: torch.Tensor, scale: torch.Tensor,
                counted: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
        q = self.split(self.q(x))
        k = self.split(self.k(x)) * (self.size ** -0.5)
        v = self.split(self.v(x))
        frames = x.size(1)
        counts = torch.cumsum(counted, dim=0)
        start = torch.sqrt(scale) * kv
        # Key i reaches query t when i ≤ t and frame i counts.
        reach = torch.tril(torch.ones(frames, frames, dtype=x.dtype)) * counted.unsqueeze(0)
        scores = torch.matmul(q, k.transpose(2, 3)) * reach
        o = torch.matmul(q, start.transpose(2, 3)) + torch.matmul(scores, v)
        o = o / torch.sqrt(torch.clamp(scale + counts, min=1.0)).reshape(1, 1, frames, 1)
        o = F.layer_norm(o, [self.size], eps=self.eps)
        o = o.transpose(1, 2).reshape(x.size(0), frames, self.heads * self.size)
        total = scale + counts[-1]
        new_kv = (start + torch.matmul((v * counted.reshape(1, 1, frames, 1)).transpose(2, 3), k)) \
            / torch.sqrt(torch.clamp(total, min=1.0))
        return self.out(F.silu(self.g(x)) * o), new_kv, total


class FeedForward(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str) -> None:
        super().__init__()
        self.norm = layer_norm(weights, prefix + "sequential.0.")
        self.w1 = linear(weights, prefix + "sequential.1.linear.")
        self.w2 = linear(weights, prefix + "sequential.4.linear.")

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return self.w2(F.silu(self.w1(self.norm(x))))


class Convolution(torch.nn.Module):
    """The conformer convolution, causal: its depthwise kernel reads the cached GLU outputs of
    the frames before the chunk ([cache, width], time-major)."""

    def __init__(self, weights: Weights, prefix: str) -> None:
        super().__init__()
        self.norm = layer_norm(weights, prefix + "sequential.0.")
        self.expand = pointwise(weights, prefix + "sequential.2.conv.")
        key = prefix + "sequential.4.conv.weight"
        channels, one, kernel = weights.shape(key)
        if one != 1 or self.expand.out_features != 2 * channels:
            raise UnsupportedModel(f"tensor '{key}' has shape {[channels, one, kernel]}; a depthwise kernel over "
                                   f"{self.expand.out_features // 2} channels is needed")
        self.depthwise = torch.nn.Conv1d(channels, channels, kernel, groups=channels, bias=False)
        weights.load_into(self.depthwise, prefix + "sequential.4.conv.")
        self.batch_norm = torch.nn.BatchNorm1d(channels)
        weights.load_into(self.batch_norm, prefix + "sequential.5.", optional=("num_batches_tracked",))
        self.batch_norm.eval()
        self.project = pointwise(weights, prefix + "sequential.7.conv.")
        self.cache = kernel - 1

    def forward(self, x: torch.Tensor, cache: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
        gated = F.glu(self.expand(self.norm(x)), dim=-1)[0]
        history = torch.cat([cache, gated], dim=0)
        y = self.depthwise(history.t().unsqueeze(0))
        y = F.silu(self.batch_norm(y))[0].t()
        return self.project(y).unsqueeze(0), history[history.size(0) - self.cache:]


class EncoderBlock(torch.nn.Module):
    def __init__(self, weights: Weights, prefix: str, heads: int) -> None:
        super().__init__()
        self.ff1 = FeedForward(weights, prefix + "sequential.0.module.")
        self.retention_norm = layer_norm(weights, prefix + "sequential.1.module.layer_norm.")
        check_no_decay(weights, prefix + "sequential.1.module.ret_pos.decay", heads)
        self.retention = Retention(weights, prefix + "sequential.1.module.self_attn.", heads)
        self.convolution = Convolution(weights, prefix + "sequential.2.module.")
        self.ff2 = FeedForward(weights, prefix + "sequential.3.module.")
        self.norm = layer_norm(weights, prefix + "sequential.4.")

    def forward(self, x: torch.Tensor, kv: torch.Tensor, scale: torch.Tensor, cache: torch.Tensor,
                counted: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor, torch.Tensor]:
        x = x + 0.5 * self.ff1(x)
        retained, kv, scale = self.retention(self.retention_norm(x), kv, scale, counted)
        x = x + retained
        convolved, cache = self.convolution(x, cache)
        x = x + convolved
        return self.norm(x + 0.5 * self.ff2(x)), kv, scale, cache


class DecoderLayer(torch.nn.Module):
    """Post-norm: retention over time for each slot, attention across the slots of a frame,
    then the feed-forward."""

    def __init__(self, weights: Weights, prefix: str, heads: int) -> None:
        super().__init__()
        check_no_decay(weights, prefix + "ret_pos1.decay", heads)
        self.retention = Retention(weights, prefix + "self_attn1.", heads)
        self.norm11 = layer_norm(weights, prefix + "norm11.")
        width = self.norm11.normalized_shape[0]
        self.in_proj_weight = torch.nn.Parameter(weights.get(prefix + "self_attn2.in_proj_weight", [3 * width, width]))
        self.in_proj_bias = torch.nn.Parameter(weights.get(prefix + "self_attn2.in_proj_bias", [3 * width]))
        self.attention_out = linear(weights, prefix + "self_attn2.out_proj.")
        self.norm21 = layer_norm(weights, prefix + "norm21.")
        self.linear1 = linear(weights, prefix + "linear1.")
        self.linear2 = linear(weights, prefix + "linear2.")
        self.norm22 = layer_norm(weights, prefix + "norm22.")
        self.heads, self.width = heads, width

    def forward(self, a: torch.Tensor, kv: torch.Tensor, scale: torch.Tensor,
                counted: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor, torch.Tensor]:
        retained, kv, scale = self.retention(a, kv, scale, counted)
        a = self.norm11(a + retained)
        x = a.transpose(0, 1)  # [frames, slots, width]
        q, k, v = torch.split(F.linear(x, self.in_proj_weight, self.in_proj_bias), self.width, dim=2)
        size = self.width // self.heads
        q = q.reshape(x.size(0), x.size(1), self.heads, size).transpose(1, 2)
        k = k.reshape(x.size(0), x.size(1), self.heads, size).transpose(1, 2)
        v = v.reshape(x.size(0), x.size(1), self.heads, size).transpose(1, 2)
        weights = torch.softmax(torch.matmul(q, k.transpose(2, 3)) * (size ** -0.5), dim=-1)
        attended = torch.matmul(weights, v).transpose(1, 2).reshape(x.size(0), x.size(1), self.width)
        x = self.norm21(x + self.attention_out(attended))
        x = self.norm22(x + self.linear2(torch.relu(self.linear1(x))))
        return x.transpose(0, 1), kv, scale


class Shape:
    def __init__(self, weights: Weights) -> None:
        self.units, inputs = weights.shape("enc.encoder.input_projection.linear.weight")
        if inputs != (2 * CONTEXT + 1) * MELS:
            raise UnsupportedModel(f"the encoder takes {inputs} values per frame; {2 * CONTEXT + 1} spliced frames "
                                   f"of {MELS} mel bands give {(2 * CONTEXT + 1) * MELS}")
        self.heads = weights.shape("enc.encoder.layers.0.sequential.1.module.ret_pos.decay")[0]
        self.encoder_layers = count(weights, "enc.encoder.layers.{}.sequential.4.weight")
        self.decoder_layers = count(weights, "dec.layers.{}.norm11.weight")
        if self.encoder_layers == 0 or self.decoder_layers == 0:
            raise UnsupportedModel("the checkpoint lacks the encoder's or the decoder's layers")
        kernel = weights.shape("enc.encoder.layers.0.sequential.2.module.sequential.4.conv.weight")[2]
        self.conv_cache = kernel - 1
        cnn = weights.shape("cnn.weight")
        if len(cnn) != 3 or cnn[0] != self.units or cnn[1] != self.units or cnn[2] % 2 != 1:
            raise UnsupportedModel(f"tensor 'cnn.weight' has shape {cnn}; [{self.units}, {self.units}, odd] is needed")
        self.conv_delay = (cnn[2] - 1) // 2


class LSEEND(torch.nn.Module):
    """One chunk: spliced and subsampled mel frames through the encoder, the non-causal CNN
    (lagging conv_delay frames) with L2 normalisation, and the attractor decoder over `slots`
    slots, of which columns 1 … speakers are the output."""

    def __init__(self, weights: Weights, shape: Shape, slots: int, speakers: int) -> None:
        super().__init__()
        self.input_projection = linear(weights, "enc.encoder.input_projection.linear.")
        self.input_norm = layer_norm(weights, "enc.encoder.layer_norm.")
        self.encoder = torch.nn.ModuleList([EncoderBlock(weights, f"enc.encoder.layers.{i}.", shape.heads)
                                            for i in range(shape.encoder_layers)])
        self.cnn = torch.nn.Conv1d(shape.units, shape.units, 2 * shape.conv_delay + 1)
        weights.load_into(self.cnn, "cnn.")
        self.convert = linear(weights, "dec.convert.")
        table = weights.get("dec.pos_enc.pe")
        if table.dim() != 3 or table.size(1) < slots or table.size(2) != shape.units:
            raise UnsupportedModel(f"tensor 'dec.pos_enc.pe' has shape {list(table.shape)}; [1, at least {slots}, "
                                   f"{shape.units}] is needed")
        self.register_buffer("slot_positions", table[0, :slots].clone())
        self.decoder = torch.nn.ModuleList([DecoderLayer(weights, f"dec.layers.{j}.", shape.heads)
                                            for j in range(shape.decoder_layers)])
        self.window = 2 * shape.conv_delay
        self.span = 2 * CONTEXT + 1
        self.subsampling = SUBSAMPLING
        self.speakers = speakers

    def forward(self, features: torch.Tensor, valid: torch.Tensor, enc_kv: torch.Tensor, enc_scale: torch.Tensor,
                enc_cache: torch.Tensor, cnn_window: torch.Tensor, dec_kv: torch.Tensor,
                dec_scale: torch.Tensor) -> List[torch.Tensor]:
        frames = valid.size(0)
        spliced = features[0].unfold(0, self.span, self.subsampling)[:frames]  # [frames, mels, span]
        x = self.input_norm(self.input_projection(spliced.transpose(1, 2).reshape(frames, -1))).unsqueeze(0)
        every = torch.ones(frames, dtype=x.dtype)
        kvs: List[torch.Tensor] = []
        scales: List[torch.Tensor] = []
        caches: List[torch.Tensor] = []
        for i, block in enumerate(self.encoder):
            x, kv, scale, cache = block(x, enc_kv[i], enc_scale[i, 0], enc_cache[i, 0], every)
            kvs.append(kv)
            scales.append(scale.reshape(1))
            caches.append(cache.unsqueeze(0))
        history = torch.cat([cnn_window, x.transpose(1, 2)], dim=2)
        embedded = F.normalize(self.cnn(history)[0].t(), dim=1)  # [frames, units]

        slots = self.slot_positions.size(0)
        joined = torch.cat([embedded.unsqueeze(0).expand(slots, frames, embedded.size(1)),
                            self.slot_positions.unsqueeze(1).expand(slots, frames, embedded.size(1))], dim=2)
        a = self.convert(joined)  # [slots, frames, units]
        counted = (valid != 0).to(x.dtype)
        dec_kvs: List[torch.Tensor] = []
        dec_scales: List[torch.Tensor] = []
        for j, layer in enumerate(self.decoder):
            a, kv, scale = layer(a, dec_kv[j], dec_scale[j, 0], counted)
            dec_kvs.append(kv)
            dec_scales.append(scale.reshape(1))
        attractors = F.normalize(a, dim=2)
        logits = (attractors * embedded.unsqueeze(0)).sum(dim=2).t()  # [frames, slots]
        probs = torch.sigmoid(logits[:, 1:1 + self.speakers]).unsqueeze(0)
        return [probs, torch.stack(kvs), torch.stack(scales), torch.stack(caches),
                history[:, :, history.size(2) - self.window:], torch.stack(dec_kvs), torch.stack(dec_scales)]
