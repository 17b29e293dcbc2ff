"""Plain forwards of the publisher's NeuTTS networks as the data sheet describes them, on a
state dict: the backbone over a whole sequence (no cache, float64) and the NeuCodec decoder
with its per-head rotation and an overlap-add written out frame by frame. The converter's
models are checked against these."""
from __future__ import annotations

import math
from typing import Dict

import torch
from torch.nn import functional


def backbone_logits(tensors: Dict[str, torch.Tensor], config: Dict[str, object], ids) -> torch.Tensor:
    """Logits [T, vocab] and the rotated keys and values per layer ([kv heads, T, d] each)."""
    t = {k: v.to(torch.float64) for k, v in tensors.items()}
    hidden, heads, kv_heads = config["hidden_size"], config["num_attention_heads"], config["num_key_value_heads"]
    d = hidden // heads
    eps, theta = config["rms_norm_eps"], config["rope_theta"]
    ids = torch.as_tensor(ids, dtype=torch.int64)
    steps = ids.shape[0]

    def rms(x, w):
        return x / torch.sqrt((x * x).mean(-1, keepdim=True) + eps) * w

    inv = theta ** (-torch.arange(0, d, 2, dtype=torch.float64) / d)
    angles = torch.arange(steps, dtype=torch.float64)[:, None] * inv[None, :]
    cos, sin = torch.cos(torch.cat([angles, angles], -1)), torch.sin(torch.cat([angles, angles], -1))

    def rope(x):  # x [heads, T, d]
        return x * cos + torch.cat([-x[..., d // 2:], x[..., :d // 2]], -1) * sin

    x = t["model.embed_tokens.weight"][ids]
    caches = []
    for i in range(config["num_hidden_layers"]):
        p = f"model.layers.{i}."
        h = rms(x, t[p + "input_layernorm.weight"])
        q = (h @ t[p + "self_attn.q_proj.weight"].T + t[p + "self_attn.q_proj.bias"]).reshape(steps, heads, d).transpose(0, 1)
        k = (h @ t[p + "self_attn.k_proj.weight"].T + t[p + "self_attn.k_proj.bias"]).reshape(steps, kv_heads, d).transpose(0, 1)
        v = (h @ t[p + "self_attn.v_proj.weight"].T + t[p + "self_attn.v_proj.bias"]).reshape(steps, kv_heads, d).transpose(0, 1)
        q, k = rope(q), rope(k)
        caches.append((k, v))
        out = torch.zeros(heads, steps, d, dtype=torch.float64)
        for head in range(heads):
            kv = head // (heads // kv_heads)
            scores = q[head] @ k[kv].T / math.sqrt(d)
            scores = scores + torch.triu(torch.full((steps, steps), float("-inf"), dtype=torch.float64), 1)
            out[head] = torch.softmax(scores, -1) @ v[kv]
        x = x + out.transpose(0, 1).reshape(steps, hidden) @ t[p + "self_attn.o_proj.weight"].T
        h = rms(x, t[p + "post_attention_layernorm.weight"])
        gate = h @ t[p + "mlp.gate_proj.weight"].T
        x = x + (gate * torch.sigmoid(gate) * (h @ t[p + "mlp.up_proj.weight"].T)) @ t[p + "mlp.down_proj.weight"].T
    head = t.get("lm_head.weight", t["model.embed_tokens.weight"])
    return rms(x, t["model.norm.weight"]) @ head.T, caches


def codec_audio(tensors: Dict[str, torch.Tensor], codes) -> torch.Tensor:
    """Audio [480 * n] of the codes, rotation included."""
    t = {k: v.to(torch.float64) for k, v in tensors.items()}
    codes = [int(c) for c in codes]
    values = torch.tensor([[((c // 4 ** j) % 4 - 2) / 2 for j in range(8)] for c in codes], dtype=torch.float64)
    x = values @ t["generator.quantizer.project_out.weight"].T + t["generator.quantizer.project_out.bias"]
    x = x @ t["fc_post_a.weight"].T + t["fc_post_a.bias"]
    b = "generator.backbone."
    x = functional.conv1d(x.T[None], t[b + "embed.weight"], t[b + "embed.bias"], padding=3)

    def resnet(x, p):
        h = functional.group_norm(x, 32, t[p + "norm1.weight"], t[p + "norm1.bias"], 1e-6)
        h = functional.conv1d(h * torch.sigmoid(h), t[p + "conv1.weight"], t[p + "conv1.bias"], padding=1)
        h = functional.group_norm(h, 32, t[p + "norm2.weight"], t[p + "norm2.bias"], 1e-6)
        return x + functional.conv1d(h * torch.sigmoid(h), t[p + "conv2.weight"], t[p + "conv2.bias"], padding=1)

    def rms(x, w):
        return x / torch.sqrt((x * x).mean(-1, keepdim=True) + 1e-6) * w

    for i in range(2):
        x = resnet(x, f"{b}prior_net.{i}.")
    x = x[0].T
    hidden = x.shape[1]
    heads = hidden // 64
    blocks = len({k.split(".")[3] for k in t if k.startswith(b + "transformers.")})
    for i in range(blocks):
        p = f"{b}transformers.{i}."
        q, k, v = (rms(x, t[p + "att_norm.weight"]) @ t[p + "att.c_attn.weight"].T).split(hidden, -1)
        out = torch.zeros_like(x)
        for head in range(heads):
            s = slice(head * 64, head * 64 + 64)
            theta = 10000.0 ** (-torch.arange(32, dtype=torch.float64) * 2 / 64)
            angle = head * theta

            def turn(m):
                a, b2 = m[:, 0::2], m[:, 1::2]
                turned = torch.empty_like(m)
                turned[:, 0::2] = a * torch.cos(angle) - b2 * torch.sin(angle)
                turned[:, 1::2] = b2 * torch.cos(angle) + a * torch.sin(angle)
                return turned

            scores = turn(q[:, s]) @ turn(k[:, s]).T / 8.0
            out[:, s] = torch.softmax(scores, -1) @ v[:, s]
        x = x + out @ t[p + "att.c_proj.weight"].T
        h = rms(x, t[p + "ffn_norm.weight"]) @ t[p + "mlp.fc1.weight"].T
        x = x + (h * torch.sigmoid(h)) @ t[p + "mlp.fc2.weight"].T
    x = x.T[None]
    for i in range(2):
        x = resnet(x, f"{b}post_net.{i}.")
    x = functional.layer_norm(x[0].T, [hidden], t[b + "final_layer_norm.weight"], t[b + "final_layer_norm.bias"], 1e-6)
    spectra = x @ t["generator.head.out.weight"].T + t["generator.head.out.bias"]
    magnitude = torch.exp(spectra[:, :961]).clamp(max=100)
    phase = spectra[:, 961:]
    window = torch.hann_window(1920, periodic=True, dtype=torch.float64)
    steps = len(codes)
    length = (steps - 1) * 480 + 1920
    audio = torch.zeros(length, dtype=torch.float64)
    envelope = torch.zeros(length, dtype=torch.float64)
    for f in range(steps):
        frame = torch.fft.irfft(torch.polar(magnitude[f], phase[f]), n=1920) * window
        audio[f * 480:f * 480 + 1920] += frame
        envelope[f * 480:f * 480 + 1920] += window * window
    return (audio / envelope)[720:length - 720]
