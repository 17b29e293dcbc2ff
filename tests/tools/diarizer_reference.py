"""The publisher's diarization networks written out plainly from the data sheet, on a state
dict, for comparing the converted models with: NumPy for the filter bank and the sinc filters
(one frame at a time), explicit gate arithmetic for the LSTM, batch norm from its running
statistics, the PLDA transform from a plain (non-symmetric) eigen-decomposition."""
from __future__ import annotations

import math
from typing import Dict

import numpy as np
import torch
import torch.nn.functional as F


# Filter bank --------------------------------------------------------------------------------

def kaldi_fbank(samples: np.ndarray, window: str, scale: float, remove_mean: bool = True) -> np.ndarray:
    """[frames, 80] of one waveform, per-bin mean over time removed unless told otherwise."""
    x = samples.astype(np.float64) * scale
    count = 1 + (len(x) - 400) // 160
    i = np.arange(400)
    if window == "hamming":
        w = 0.54 - 0.46 * np.cos(2 * np.pi * i / 399)
    else:
        w = (0.5 - 0.5 * np.cos(2 * np.pi * i / 399)) ** 0.85

    def mel(f):
        return 1127.0 * np.log(1.0 + f / 700.0)

    low, high = mel(20.0), mel(8000.0)
    delta = (high - low) / 81
    bank = np.zeros((80, 257))
    for m in range(80):
        left, centre, right = low + m * delta, low + (m + 1) * delta, low + (m + 2) * delta
        for k in range(256):
            at = mel(k * 16000 / 512)
            bank[m, k] = max(0.0, min((at - left) / (centre - left), (right - at) / (right - centre)))
    out = np.zeros((count, 80))
    for t in range(count):
        frame = x[t * 160:t * 160 + 400].copy()
        frame -= frame.mean()
        emphasised = frame - 0.97 * np.concatenate([[frame[0]], frame[:-1]])
        spectrum = np.fft.rfft(emphasised * w, 512)
        power = spectrum.real ** 2 + spectrum.imag ** 2
        out[t] = np.log(np.maximum(bank @ power, np.finfo(np.float32).eps))
    return out - out.mean(axis=0) if remove_mean else out


# Segmentation -------------------------------------------------------------------------------

def sinc_filters(low_hz: np.ndarray, band_hz: np.ndarray) -> np.ndarray:
    n = 2 * math.pi * np.arange(-125, 0) / 16000
    window = np.hamming(251)[:125]
    filters = np.zeros((80, 251))
    for k in range(40):
        lo = 50 + abs(low_hz[k, 0])
        hi = min(max(lo + 50 + abs(band_hz[k, 0]), 50), 8000)
        band = hi - lo
        left = (np.sin(hi * n) - np.sin(lo * n)) / (n / 2) * window
        filters[k] = np.concatenate([left, [2 * band], left[::-1]]) / (2 * band)
        left = (np.cos(lo * n) - np.cos(hi * n)) / (n / 2) * window
        filters[40 + k] = np.concatenate([left, [0.0], -left[::-1]]) / (2 * band)
    return filters


def _instance_norm(x: torch.Tensor, weight: torch.Tensor, bias: torch.Tensor) -> torch.Tensor:
    mean = x.mean(dim=2, keepdim=True)
    variance = ((x - mean) ** 2).mean(dim=2, keepdim=True)
    return (x - mean) / torch.sqrt(variance + 1e-5) * weight[None, :, None] + bias[None, :, None]


def _lstm_direction(x: torch.Tensor, s: Dict[str, torch.Tensor], suffix: str, reverse: bool) -> torch.Tensor:
    w_ih, w_hh = s["lstm.weight_ih_" + suffix], s["lstm.weight_hh_" + suffix]
    b = s["lstm.bias_ih_" + suffix] + s["lstm.bias_hh_" + suffix]
    hidden = w_hh.shape[1]
    h = torch.zeros(x.shape[0], hidden, dtype=x.dtype)
    c = torch.zeros_like(h)
    steps = range(x.shape[1] - 1, -1, -1) if reverse else range(x.shape[1])
    out = torch.zeros(x.shape[0], x.shape[1], hidden, dtype=x.dtype)
    for t in steps:
        gates = x[:, t] @ w_ih.T + h @ w_hh.T + b
        i, f, g, o = gates.split(hidden, dim=1)
        c = torch.sigmoid(f) * c + torch.sigmoid(i) * torch.tanh(g)
        h = torch.sigmoid(o) * torch.tanh(c)
        out[:, t] = h
    return out


def segmentation(waveforms: torch.Tensor, state: Dict[str, torch.Tensor]) -> torch.Tensor:
    """[windows, 1, samples] into [windows, frames, 7] log-probabilities, in float64."""
    s = {k: v.double() for k, v in state.items()}
    x = _instance_norm(waveforms.double(), s["sincnet.wav_norm1d.weight"], s["sincnet.wav_norm1d.bias"])
    prefix = "sincnet.conv1d.0.filterbank."
    filters = torch.from_numpy(sinc_filters(s[prefix + "low_hz_"].numpy(), s[prefix + "band_hz_"].numpy()))
    x = torch.abs(F.conv1d(x, filters[:, None, :], stride=10))
    for layer in range(3):
        if layer > 0:
            x = F.conv1d(x, s[f"sincnet.conv1d.{layer}.weight"], s[f"sincnet.conv1d.{layer}.bias"])
        x = F.max_pool1d(x, 3, 3)
        x = F.leaky_relu(_instance_norm(x, s[f"sincnet.norm1d.{layer}.weight"], s[f"sincnet.norm1d.{layer}.bias"]),
                         0.01)
    x = x.transpose(1, 2)
    layer = 0
    while f"lstm.weight_ih_l{layer}" in s:
        x = torch.cat([_lstm_direction(x, s, f"l{layer}", False), _lstm_direction(x, s, f"l{layer}_reverse", True)],
                      dim=2)
        layer += 1
    layer = 0
    while f"linear.{layer}.weight" in s:
        x = F.leaky_relu(x @ s[f"linear.{layer}.weight"].T + s[f"linear.{layer}.bias"], 0.01)
        layer += 1
    return torch.log_softmax(x @ s["classifier.weight"].T + s["classifier.bias"], dim=-1)


# Embedding ----------------------------------------------------------------------------------

def _bn(x: torch.Tensor, s: Dict[str, torch.Tensor], prefix: str) -> torch.Tensor:
    shape = (1, -1, 1, 1)
    return ((x - s[prefix + "running_mean"].reshape(shape)) / torch.sqrt(s[prefix + "running_var"].reshape(shape) + 1e-5)
            * s[prefix + "weight"].reshape(shape) + s[prefix + "bias"].reshape(shape))


def embedding(features: torch.Tensor, weights: torch.Tensor, state: Dict[str, torch.Tensor]) -> torch.Tensor:
    """features [rows, frames, 80], weights [rows, F] into [rows, 256], in float64."""
    s = {k: v.double() for k, v in state.items()}
    x = features.double().permute(0, 2, 1).unsqueeze(1)
    x = F.relu(_bn(F.conv2d(x, s["resnet.conv1.weight"], padding=1), s, "resnet.bn1."))
    for stage in range(1, 5):
        block = 0
        while f"resnet.layer{stage}.{block}.conv1.weight" in s:
            p = f"resnet.layer{stage}.{block}."
            stride = 2 if stage > 1 and block == 0 else 1
            out = F.relu(_bn(F.conv2d(x, s[p + "conv1.weight"], stride=stride, padding=1), s, p + "bn1."))
            out = _bn(F.conv2d(out, s[p + "conv2.weight"], padding=1), s, p + "bn2.")
            shortcut = (_bn(F.conv2d(x, s[p + "shortcut.0.weight"], stride=stride), s, p + "shortcut.1.")
                        if p + "shortcut.0.weight" in s else x)
            x = F.relu(out + shortcut)
            block += 1
    x = x.reshape(x.shape[0], x.shape[1] * x.shape[2], x.shape[3])
    frames, segments = x.shape[2], weights.shape[1]
    w = weights.double()[:, [t * segments // frames for t in range(frames)]][:, None, :]
    v1 = w.sum(dim=2) + 1e-8
    mean = (w * x).sum(dim=2) / v1
    v2 = (w ** 2).sum(dim=2)
    std = torch.sqrt((w * (x - mean[:, :, None]) ** 2).sum(dim=2) / (v1 - v2 / v1 + 1e-8))
    return torch.cat([mean, std], dim=1) @ s["resnet.seg_1.weight"].T + s["resnet.seg_1.bias"]


# PLDA ---------------------------------------------------------------------------------------

def plda(transform: Dict[str, np.ndarray], arrays: Dict[str, np.ndarray]) -> tuple:
    """(projection of embeddings [n, 256] to rho [n, 128], psi descending)."""
    tr, psi = arrays["tr"], arrays["psi"]
    within = np.linalg.inv(tr.T @ tr)
    between = np.linalg.inv((tr.T / psi) @ tr)
    values, vectors = np.linalg.eig(np.linalg.solve(within, between))
    values, vectors = values.real, vectors.real
    order = np.argsort(values)[::-1]
    vectors = vectors[:, order]
    vectors /= np.sqrt(np.einsum("ij,ik,kj->j", vectors, within, vectors))
    rows = vectors.T

    def project(x: np.ndarray) -> np.ndarray:
        a = x - transform["mean1"]
        a = np.sqrt(a.shape[1]) * a / np.linalg.norm(a, axis=1, keepdims=True)
        b = a @ transform["lda"] - transform["mean2"]
        b = np.sqrt(b.shape[1]) * b / np.linalg.norm(b, axis=1, keepdims=True)
        return (b - arrays["mu"]) @ rows.T

    return project, values[order]
