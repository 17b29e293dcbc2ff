"""A plain forward of the publisher's LuxTTS networks as the data sheet describes them, on the
state dict, for one unpadded sequence as the publisher runs it: the text encoder over the
token ids with the pad token after them (that slot masked as a key and in the convolutions),
and one call of the flow-matching decoder (nothing masked). Written head by head, in float64, for the converter's tests."""
from __future__ import annotations

import math
from typing import Dict

import torch
from torch.nn import functional


def swoosh_r(x):
    return torch.log1p(torch.exp(x - 1)) - 0.08 * x - 0.313261687


def swoosh_l(x):
    return torch.log1p(torch.exp(x - 4)) - 0.08 * x - 0.035


def linear(t, name, x):
    y = x @ t[name + ".weight"].T
    return y + t[name + ".bias"] if name + ".bias" in t else y


def positions(steps, dim):
    table = torch.zeros(2 * steps - 1, dim, dtype=torch.float64)
    c = math.sqrt(dim)
    for row, x in enumerate(range(-(steps - 1), steps)):
        xc = c * math.copysign(1.0, x) * (math.log(abs(x) + c) - math.log(c)) if x else 0.0
        a = math.atan(xc / (dim / (2 * math.pi)))
        for i in range(dim // 2):
            table[row, 2 * i] = math.cos(a * (i + 1))
            table[row, 2 * i + 1] = math.sin(a * (i + 1))
    table[:, dim - 1] = 1.0
    return table


def layer(t, p, x, heads, cfg, temb, padded_last=False):
    """x [T, C] through one layer; `padded_last` masks the last frame."""
    steps = x.shape[0]
    q_dim, v_dim, p_dim = cfg["query_head_dim"], cfg["value_head_dim"], cfg["pos_head_dim"]
    projected = linear(t, p + "self_attn_weights.in_proj", x)
    pos = positions(steps, cfg["pos_dim"]) @ t[p + "self_attn_weights.linear_pos.weight"].T
    weights = []
    for h in range(heads):
        q = projected[:, h * q_dim:(h + 1) * q_dim]
        k = projected[:, heads * q_dim + h * q_dim:heads * q_dim + (h + 1) * q_dim]
        pq = projected[:, 2 * heads * q_dim + h * p_dim:2 * heads * q_dim + (h + 1) * p_dim]
        scores = q @ k.T
        for i in range(steps):
            for j in range(steps):
                scores[i, j] += pq[i] @ pos[j - i + steps - 1, h * p_dim:(h + 1) * p_dim]
        if padded_last:
            scores[:, -1] = -1000.0
        weights.append(torch.softmax(scores, -1))

    def self_attention(name, x):
        v = linear(t, p + name + ".in_proj", x)
        out = torch.cat([weights[h] @ v[:, h * v_dim:(h + 1) * v_dim] for h in range(heads)], -1)
        return linear(t, p + name + ".out_proj", out)

    def feed_forward(index, x):
        return linear(t, p + f"feed_forward{index}.out_proj", swoosh_l(linear(t, p + f"feed_forward{index}.in_proj", x)))

    def conv(name, x):
        a, s = linear(t, p + name + ".in_proj", x).chunk(2, -1)
        gated = a * torch.sigmoid(s)
        if padded_last:
            gated = torch.cat([gated[:-1], torch.zeros_like(gated[-1:])])
        y = functional.conv1d(gated.T[None], t[p + name + ".depthwise_conv.weight"],
                              t[p + name + ".depthwise_conv.bias"], padding=t[p + name + ".depthwise_conv.weight"].shape[2] // 2,
                              groups=x.shape[1])[0].T
        return linear(t, p + name + ".out_proj", swoosh_r(y))

    def nonlin(x):
        s, v, y = linear(t, p + "nonlin_attention.in_proj", x).chunk(3, -1)
        return linear(t, p + "nonlin_attention.out_proj", (weights[0] @ (v * torch.tanh(s))) * y)

    original = x
    if temb is not None:
        x = x + temb
    x = x + feed_forward(1, x)
    x = x + nonlin(x)
    x = x + self_attention("self_attn1", x)
    if temb is not None:
        x = x + temb
    x = x + conv("conv_module1", x)
    x = x + feed_forward(2, x)
    x = original + (x - original) * t[p + "bypass_mid.bypass_scale"]
    x = x + self_attention("self_attn2", x)
    if temb is not None:
        x = x + temb
    x = x + conv("conv_module2", x)
    x = x + feed_forward(3, x)
    x = x * torch.exp(t[p + "norm.log_scale"]) / torch.sqrt(((x - t[p + "norm.bias"]) ** 2).mean(-1, keepdim=True))
    return original + (x - original) * t[p + "bypass.bypass_scale"]


def stack(t, p, x, layers, heads, cfg, te, padded_last=False):
    temb = linear(t, p + "time_emb.1", swoosh_r(te)) if te is not None else None
    for i in range(layers):
        x = layer(t, f"{p}layers.{i}.", x, heads, cfg, temb, padded_last)
    return x


def text_encoder(state: Dict[str, torch.Tensor], cfg, ids, pad_id) -> torch.Tensor:
    """[T + 1, 100] for the ids followed by the pad token."""
    t = {k: v.to(torch.float64) for k, v in state.items()}
    ids = list(ids) + [pad_id]
    x = linear(t, "text_encoder.in_proj", t["embed.weight"][torch.tensor(ids)])
    x = stack(t, "text_encoder.encoders.0.", x, cfg["text_encoder_num_layers"], cfg["text_encoder_num_heads"], cfg, None,
              padded_last=True)
    return linear(t, "text_encoder.out_proj", x)


def sinusoid(value, dim):
    half = dim // 2
    f = torch.exp(-math.log(10000.0) * torch.arange(half, dtype=torch.float64) / half)
    return torch.cat([torch.cos(value * f), torch.sin(value * f)])


def fm_decoder(state: Dict[str, torch.Tensor], cfg, t_value, x, text_condition, speech_condition, guidance):
    """The velocity [F, 100] for inputs [F, 100] each."""
    t = {k: v.to(torch.float64) for k, v in state.items()}
    dim = cfg["time_embed_dim"]
    te = sinusoid(t_value, dim) + sinusoid(guidance, dim) @ t["fm_decoder.guidance_scale_embed.weight"].T
    te = linear(t, "fm_decoder.time_embed.2", swoosh_r(linear(t, "fm_decoder.time_embed.0", te)))
    h = linear(t, "fm_decoder.in_proj", torch.cat([x, text_condition, speech_condition], -1).to(torch.float64))
    for s, (factor, layers) in enumerate(zip(cfg["fm_decoder_downsampling_factor"], cfg["fm_decoder_num_layers"])):
        heads = cfg["fm_decoder_num_heads"]
        if factor == 1:
            h = stack(t, f"fm_decoder.encoders.{s}.", h, layers, heads, cfg, te)
            continue
        steps = h.shape[0]
        groups = -(-steps // factor)
        padded = torch.cat([h, h[-1:].repeat(groups * factor - steps, 1)])
        w = torch.softmax(t[f"fm_decoder.encoders.{s}.downsample.bias"], 0)
        reduced = (padded.reshape(groups, factor, -1) * w[None, :, None]).sum(1)
        y = stack(t, f"fm_decoder.encoders.{s}.encoder.", reduced, layers, heads, cfg, te)
        y = y.repeat_interleave(factor, 0)[:steps]
        h = h + (y - h) * t[f"fm_decoder.encoders.{s}.out_combiner.bypass_scale"]
    return linear(t, "fm_decoder.out_proj", h)
