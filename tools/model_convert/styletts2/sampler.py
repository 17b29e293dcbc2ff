"""The style sampler: the diffusion transformer that denoises a 256-value style given the
PL-BERT encoding of the text and the reference style, run through the publisher's schedule
(Karras σ, second-order ADPM2 steps) with the step noises as inputs."""
from __future__ import annotations

import math

import torch
from torch import nn
from torch.nn import functional

from model_convert.synthesis.layers import AdaLayerNorm, Linear, take
from model_convert.weights import Weights

# The publisher's schedule: five σ from 3 down to 1e-4 (ρ = 9), then 0; four steps use them.
STEPS = 5
SIGMA_MIN = 1e-4
SIGMA_MAX = 3.0
RHO = 9.0


def karras_sigmas() -> torch.Tensor:
    """In float32, as the publisher computes them."""
    rho_inv = 1.0 / RHO
    i = torch.arange(STEPS, dtype=torch.float32)
    sigmas = (SIGMA_MAX ** rho_inv + (i / (STEPS - 1)) * (SIGMA_MIN ** rho_inv - SIGMA_MAX ** rho_inv)) ** RHO
    return functional.pad(sigmas, [0, 1], value=0.0)


class TransformerBlock(nn.Module):
    """Self-attention with style-conditioned layer norms, then a feed-forward layer; both residual."""

    def __init__(self, weights: Weights, prefix: str, width: int, style: int, heads: int, head_width: int,
                 multiplier: int) -> None:
        super().__init__()
        inner = heads * head_width
        self.norm = AdaLayerNorm(weights, prefix + "attention.norm.", width, style)
        self.norm_context = AdaLayerNorm(weights, prefix + "attention.norm_context.", width, style)
        self.to_q = Linear(weights, prefix + "attention.to_q.", inner, width, bias=False)
        self.to_kv = Linear(weights, prefix + "attention.to_kv.", 2 * inner, width, bias=False)
        self.to_out = Linear(weights, prefix + "attention.attention.to_out.", width, inner)
        self.ff_in = Linear(weights, prefix + "feed_forward.0.", width * multiplier, width)
        self.ff_out = Linear(weights, prefix + "feed_forward.2.", width, width * multiplier)
        self.heads = heads
        self.head_width = head_width
        self.inner = inner
        self.scale = head_width ** -0.5

    def split(self, x: torch.Tensor) -> torch.Tensor:
        return x.reshape(x.shape[0], x.shape[1], self.heads, self.head_width).transpose(1, 2)

    def forward(self, x: torch.Tensor, s: torch.Tensor) -> torch.Tensor:
        q = self.split(self.to_q(self.norm(x, s)))
        kv = self.to_kv(self.norm_context(x, s))
        k = self.split(kv[:, :, :self.inner])
        v = self.split(kv[:, :, self.inner:])
        attended = torch.matmul(torch.softmax(torch.matmul(q, k.transpose(2, 3)) * self.scale, dim=-1), v)
        x = x + self.to_out(attended.transpose(1, 2).reshape(x.shape[0], x.shape[1], self.inner))
        return x + self.ff_out(functional.gelu(self.ff_in(x)))


class StyleTransformer(nn.Module):
    """x [1, 1, channels] at noise level `time` [1], with the text encoding [1, N, E] and the
    reference style [1, features], into the denoised x."""

    def __init__(self, weights: Weights, prefix: str, channels: int, embedding: int, features: int, layers: int,
                 heads: int, head_width: int, multiplier: int, mapping: int) -> None:
        super().__init__()
        width = channels + embedding
        self.blocks = nn.ModuleList([TransformerBlock(weights, f"{prefix}blocks.{i}.", width, features, heads,
                                                      head_width, multiplier) for i in range(layers)])
        self.register_buffer("frequencies", take(weights, prefix + "to_time.0.0.weights", [channels // 2]))
        self.time = Linear(weights, prefix + "to_time.0.1.", mapping, channels + 1)
        self.features = Linear(weights, prefix + "to_features.0.", mapping, features)
        self.mapping_in = Linear(weights, prefix + "to_mapping.0.", mapping, mapping)
        self.mapping_out = Linear(weights, prefix + "to_mapping.2.", mapping, mapping)
        self.register_buffer("out_weight", take(weights, prefix + "to_out.1.weight", [channels, width, 1])[:, :, 0].clone())
        self.register_buffer("out_bias", take(weights, prefix + "to_out.1.bias", [channels]))

    def forward(self, x: torch.Tensor, time: torch.Tensor, embedding: torch.Tensor, features: torch.Tensor) -> torch.Tensor:
        angles = time[:, None] * self.frequencies[None, :] * 2 * math.pi
        timed = torch.cat([time[:, None], torch.sin(angles), torch.cos(angles)], dim=-1)
        mapping = functional.gelu(self.time(timed)) + functional.gelu(self.features(features))
        mapping = functional.gelu(self.mapping_out(functional.gelu(self.mapping_in(mapping))))
        rows = embedding.shape[1]
        h = torch.cat([x.expand(-1, rows, -1), embedding], dim=-1)
        for block in self.blocks:
            h = block(h + mapping.unsqueeze(1), features)
        return functional.linear(h.mean(dim=1), self.out_weight, self.out_bias).unsqueeze(1)


class Sampler(nn.Module):
    """The whole sampling loop: ADPM2 over the σ schedule, `noises[i]` the draw of step i."""

    def __init__(self, net: StyleTransformer, sigma_data: float) -> None:
        super().__init__()
        self.net = net
        self.register_buffer("sigmas", karras_sigmas())
        self.sigma_data = sigma_data

    def denoise(self, x: torch.Tensor, sigma: torch.Tensor, embedding: torch.Tensor,
                features: torch.Tensor) -> torch.Tensor:
        data = self.sigma_data
        c_skip = data * data / (sigma * sigma + data * data)
        c_out = sigma * data * torch.rsqrt(sigma * sigma + data * data)
        c_in = torch.rsqrt(sigma * sigma + data * data)
        c_noise = torch.log(sigma) * 0.25
        return c_skip * x + c_out * self.net(c_in * x, c_noise.reshape(1), embedding, features)

    def forward(self, noise: torch.Tensor, noises: torch.Tensor, embedding: torch.Tensor,
                features: torch.Tensor) -> torch.Tensor:
        x = self.sigmas[0] * noise
        for i in range(self.sigmas.shape[0] - 2):
            sigma = self.sigmas[i]
            following = self.sigmas[i + 1]
            up = torch.sqrt(following * following * (sigma * sigma - following * following) / (sigma * sigma))
            down = torch.sqrt(following * following - up * up)
            middle = (sigma + down) / 2
            d = (x - self.denoise(x, sigma, embedding, features)) / sigma
            x_mid = x + d * (middle - sigma)
            d_mid = (x_mid - self.denoise(x_mid, middle, embedding, features)) / middle
            x = x + d_mid * (down - sigma) + noises[i] * up
        return x
