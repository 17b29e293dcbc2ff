"""The streaming recognizers compute the log-mel features themselves (16 kHz, 512-point
transform, 25 ms symmetric Hann window every 10 ms, pre-emphasis 0.97, Slaney filterbank,
ln(energy + 2^-24), no normalisation), so no front-end model is written: the checkpoint's
preprocessor must be that front end, its stored window and filterbank included."""
from __future__ import annotations

import math
from typing import Any, Dict

import numpy as np

from model_convert.errors import UnsupportedModel
from model_convert.nemo.config import expect, number, section, whole
from model_convert.weights import Weights

SAMPLE_RATE = 16000
WINDOW_SAMPLES = 400
HOP_SAMPLES = 160
N_FFT = 512
LOG_GUARD = 2.0 ** -24
# How far the stored window and filterbank may be from the ones the recognizers compute
# (float32 rounding of the same formulas is far below).
TOLERANCE = 1e-5


def symmetric_hann(length: int) -> np.ndarray:
    n = np.arange(length, dtype=np.float64)
    return 0.5 - 0.5 * np.cos(2.0 * np.pi * n / (length - 1))


def slaney_filterbank(bands: int, n_fft: int = N_FFT, sample_rate: int = SAMPLE_RATE) -> np.ndarray:
    """Triangles equally spaced on the Slaney mel scale from 0 Hz to half the sample rate,
    each of unit area: what the recognizers' front end uses."""
    step = math.log(6.4) / 27.0

    def to_mel(hz: np.ndarray) -> np.ndarray:
        return np.where(hz >= 1000.0, 15.0 + np.log(np.maximum(hz, 1e-10) / 1000.0) / step, hz / (200.0 / 3.0))

    def to_hz(mel: np.ndarray) -> np.ndarray:
        return np.where(mel >= 15.0, 1000.0 * np.exp(step * (mel - 15.0)), mel * (200.0 / 3.0))

    edges = to_hz(np.linspace(0.0, float(to_mel(np.array(sample_rate / 2.0))), bands + 2))
    frequencies = np.arange(n_fft // 2 + 1) * sample_rate / n_fft
    rising = (frequencies[None, :] - edges[:-2, None]) / (edges[1:-1, None] - edges[:-2, None])
    falling = (edges[2:, None] - frequencies[None, :]) / (edges[2:, None] - edges[1:-1, None])
    return np.maximum(0.0, np.minimum(rising, falling)) * (2.0 / (edges[2:] - edges[:-2]))[:, None]


def _close(what: str, stored: np.ndarray, computed: np.ndarray) -> None:
    if not np.all(np.isfinite(stored)):
        raise UnsupportedModel(f"{what} holds values that are not finite")
    worst = float(np.max(np.abs(stored - computed)))
    if worst > TOLERANCE:
        raise UnsupportedModel(f"{what} differs from the one the recognizers compute (by up to {worst:.3g})")


def check_front_end(config: Dict[str, Any], weights: Weights) -> int:
    """The number of mel bands, once the preprocessor is known to be the recognizers' own."""
    pre = section(config, "preprocessor")
    expect("preprocessor.sample_rate", pre.get("sample_rate", SAMPLE_RATE), [SAMPLE_RATE])
    window = int(round(number("preprocessor.window_size", pre.get("window_size", 0.025), 0, 1) * SAMPLE_RATE))
    hop = int(round(number("preprocessor.window_stride", pre.get("window_stride", 0.01), 0, 1) * SAMPLE_RATE))
    if (window, hop) != (WINDOW_SAMPLES, HOP_SAMPLES):
        raise UnsupportedModel(f"a window of {window} samples every {hop}; the recognizers use "
                               f"{WINDOW_SAMPLES} every {HOP_SAMPLES}")
    expect("preprocessor.n_fft", pre.get("n_fft") or N_FFT, [N_FFT])
    expect("preprocessor.window", pre.get("window", "hann"), ["hann"])
    # Cache-aware streaming needs features that do not depend on the rest of the utterance.
    expect("preprocessor.normalize", pre.get("normalize", "per_feature"), ["NA"])
    expect("preprocessor.log", pre.get("log", True), [True])
    expect("preprocessor.log_zero_guard_type", pre.get("log_zero_guard_type", "add"), ["add"])
    guard = pre.get("log_zero_guard_value", LOG_GUARD)
    if isinstance(guard, str) or number("preprocessor.log_zero_guard_value", guard, 0, 1) != LOG_GUARD:
        raise UnsupportedModel(f"preprocessor.log_zero_guard_value is {guard!r}; the recognizers add 2^-24")
    expect("preprocessor.mag_power", float(number("preprocessor.mag_power", pre.get("mag_power", 2.0), 0, 8)), [2.0])
    expect("preprocessor.preemph", float(number("preprocessor.preemph", pre.get("preemph", 0.97), 0, 1)), [0.97])
    expect("preprocessor.frame_splicing", pre.get("frame_splicing", 1), [1])
    expect("preprocessor.pad_to", pre.get("pad_to", 0), [0, None])
    expect("preprocessor.exact_pad", pre.get("exact_pad", False), [False])
    expect("preprocessor.lowfreq", pre.get("lowfreq", 0), [0, 0.0])
    expect("preprocessor.highfreq", pre.get("highfreq"), [None, SAMPLE_RATE // 2, SAMPLE_RATE / 2])
    expect("preprocessor.mel_norm", pre.get("mel_norm", "slaney"), ["slaney"])
    fb_shape = weights.shape("preprocessor.featurizer.fb")
    bands = whole("preprocessor.features", pre.get("features", fb_shape[1] if len(fb_shape) == 3 else 0), 1, 1024)
    _close("the checkpoint's window (preprocessor.featurizer.window)",
           weights.get("preprocessor.featurizer.window", [WINDOW_SAMPLES]).double().numpy(),
           symmetric_hann(WINDOW_SAMPLES))
    fb = weights.get("preprocessor.featurizer.fb", [1, bands, N_FFT // 2 + 1]).double().numpy()[0]
    _close("the checkpoint's mel filterbank (preprocessor.featurizer.fb)", fb, slaney_filterbank(bands))
    return bands
