"""Writes the benchmark's model set through the model converter: a synthetic checkpoint of the
released 0.6B v3 shape (24 layers, random weights), converted with the converter's own code, so
the benchmark runs the graphs users run.

    write_bench_models.py <set folder> <int8|float32> [layers]

`layers` replaces the encoder's 24 layers (the tensors the recognizer exchanges keep their
shapes), for a smoke run of the benchmarks.

Beside the application's networks the set holds, for the benchmark's comparisons, the
preprocessor with the front end's older framing (ReflectPreprocessor.mlmodelc) and, in an int8
set, the joint with its output layer in float32 (FloatJoint.mlmodelc).

The weights are never all held twice: each encoder layer's tensors are made when the networks
load them (the first layer's values, shuffled), the networks are built once for tuning and
writing, and the int8 encoder replaces its float layers one at a time.
"""
from __future__ import annotations

import ctypes
import os
import re
import shutil
import sys
import tempfile
from collections.abc import Mapping
from typing import Iterator

import numpy as np
import torch

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "tools")]

import synthetic_checkpoint as synthetic  # noqa: E402
from model_convert.contract import PARAKEET  # noqa: E402
from model_convert.nemo.archive import Checkpoint  # noqa: E402
from model_convert.folder import write_model  # noqa: E402
from model_convert.parakeet.convert import Networks, build_networks, descriptions, write_networks  # noqa: E402
from model_convert.parakeet.frontend import build_preprocessor  # noqa: E402
from model_convert.parakeet.encoder import quantize_encoder  # noqa: E402
from model_convert.weights import Weights  # noqa: E402

NAMES = PARAKEET.features
SEED = 7
LAYERS = 24
# The share of joint calls that should yield a token: fast speech makes about one token every
# four 80 ms frames.
TOKEN_SHARE = 0.25
# Random layers at full scale wash the input out of the encoder's output within a few layers;
# damped residual branches keep the frames as different as a trained model's, which the
# token rate below needs. Only the values change: the arithmetic measured is the same.
BRANCH_OUTPUTS = ("linear2.weight", "linear_out.weight", "pointwise_conv2.weight")
BRANCH_SCALE = 0.1
# The spread (standard deviation over frames) of the blank logit's frame-dependent part.
BLANK_SWING = 4.0
TUNING_WINDOWS = 4
FLOAT_JOINT = "FloatJoint.mlmodelc"
REFLECT_PREPROCESSOR = "ReflectPreprocessor.mlmodelc"
LAYER_KEY = re.compile(r"encoder\.layers\.(\d+)\.(.*)")


class LayerByLayerWeights(Mapping):
    """The checkpoint's tensors, each encoder layer's made when it is read: the first layer's
    values shuffled by a generator seeded with the layer and the name, so the layers differ
    and keep the first one's distributions, and the whole set never exists at once."""

    def __init__(self, seed: int, layers: int) -> None:
        self.seed = seed
        self.layers = layers
        self.template = synthetic.state_dict(synthetic.Shape(layers=1), seed=seed)
        self.shared = {key: tensor for key, tensor in self.template.items() if not LAYER_KEY.match(key)}
        self.layer_names = [match.group(2) for key in self.template if (match := LAYER_KEY.match(key))]

    def __iter__(self) -> Iterator[str]:
        yield from self.shared
        for layer in range(self.layers):
            for name in self.layer_names:
                yield f"encoder.layers.{layer}.{name}"

    def __len__(self) -> int:
        return len(self.shared) + self.layers * len(self.layer_names)

    def __getitem__(self, key: str) -> torch.Tensor:
        if key in self.shared:
            return self.shared[key]
        match = LAYER_KEY.match(key)
        if not match or int(match.group(1)) >= self.layers or match.group(2) not in self.layer_names:
            raise KeyError(key)
        layer, name = int(match.group(1)), match.group(2)
        first = self.template[f"encoder.layers.0.{name}"]
        tensor = first.clone()
        if layer > 0 and first.numel() > 1:
            generator = torch.Generator().manual_seed(SEED * 1_000_003 + layer * 1009 + sum(map(ord, name)))
            tensor = first.flatten()[torch.randperm(first.numel(), generator=generator)].reshape(first.shape)
        if name.endswith(BRANCH_OUTPUTS):
            tensor *= BRANCH_SCALE
        return tensor


def greedy_token_share(networks: Networks, frames: torch.Tensor) -> float:
    """Tokens per joint call of a greedy token-and-duration pass over one window's frames."""
    joint, blank = networks.joint, networks.settings.vocab_size
    h = torch.zeros(networks.settings.pred_layers, 1, networks.settings.pred_hidden)
    state = {NAMES.hiddenOut: h, NAMES.cellOut: torch.zeros_like(h)}

    def predict(token: int):
        return networks.decoder({NAMES.targets: torch.tensor([[token]], dtype=torch.int32),
                                 NAMES.targetLength: torch.tensor([1], dtype=torch.int32),
                                 NAMES.hiddenIn: state[NAMES.hiddenOut], NAMES.cellIn: state[NAMES.cellOut]})

    state = predict(blank)
    frame, calls, tokens = 0, 0, 0
    while frame < frames.size(0):
        decision = joint({NAMES.encoderStep: frames[frame].reshape(1, -1, 1), NAMES.decoderStep: state[NAMES.decoder]})
        calls += 1
        token, duration = int(decision[NAMES.tokenId]), networks.settings.durations[int(decision[NAMES.duration])]
        if token != blank:
            tokens += 1
            state = predict(token)
        frame += max(duration, 1)
    return tokens / calls


def noise_window_features(networks: Networks, seed: int) -> dict:
    """The preprocessor's features of one full 15 s window of noise, drawn from `seed`."""
    audio = torch.from_numpy((0.1 * np.random.default_rng(seed).standard_normal(15 * 16000)).astype(np.float32))
    return networks.preprocessor({NAMES.audioSignal: audio[None],
                                  NAMES.audioLength: torch.tensor([audio.numel()], dtype=torch.int32)})


@torch.no_grad()
def tune_joint(networks: Networks, encoder: torch.nn.Module) -> None:
    """Random weights make every frame of the encoder's output nearly alike and give the blank
    no special standing, so a pass would yield a token on every frame or on none, and one fixed
    duration class. The joint's output layer is tuned instead: the one-frame duration always
    wins (one joint call per frame, as in speech); the blank's row gains the direction in which
    the frames differ most, so its logit swings from frame to frame; and its bias is searched by
    bisection until a greedy pass over the frames of noise like the benchmark's (a few 15 s
    windows), through `encoder` (the precision written), yields a token on about TOKEN_SHARE of
    the joint calls."""
    joint, blank, durations = networks.joint, networks.settings.vocab_size, networks.settings.durations
    joint.out.bias[blank + 1:] = 0.0
    joint.out.bias[blank + 1 + durations.index(1)] = 1000.0
    windows = [encoder(noise_window_features(networks, seed))[NAMES.encoder][0].t() for seed in range(TUNING_WINDOWS)]
    hidden = torch.relu(torch.nn.functional.linear(torch.cat(windows), joint.enc.weight, joint.enc.bias) + joint.pred.bias)
    direction = torch.pca_lowrank(hidden - hidden.mean(0), q=1, center=False)[2][:, 0]
    joint.out.weight[blank] += BLANK_SWING * direction / (hidden @ direction).std()
    # The passes are thousands of matrix-vector products, too small to share out: on a busy
    # machine more threads only wait for each other at the end of each.
    threads = torch.get_num_threads()
    torch.set_num_threads(1)
    try:
        low, high = -100.0, 100.0
        for _ in range(20):
            middle = (low + high) / 2
            joint.out.bias[blank] = middle
            if sum(greedy_token_share(networks, frames) for frames in windows) / len(windows) > TOKEN_SHARE:
                low = middle
            else:
                high = middle
        joint.out.bias[blank] = (low + high) / 2
    finally:
        torch.set_num_threads(threads)


def write_comparisons(folder: str, networks: Networks, checkpoint: Checkpoint, precision: str) -> None:
    """The networks the benchmark measures beside the set's own, written into the set."""
    framing = PARAKEET.frontEnd.reflectPadded
    metadata = {"version": "v3", PARAKEET.encoderPrecisionKey: precision, PARAKEET.frontEnd.metadataKey: framing}
    described = descriptions(networks.settings, networks.joint.top_k, metadata)
    weights = Weights(checkpoint.weights)
    write_model(os.path.join(folder, REFLECT_PREPROCESSOR),
                build_preprocessor(networks.settings.front_end, weights, framing), described["preprocessor"])
    if precision == "int8":
        write_model(os.path.join(folder, FLOAT_JOINT), networks.joint, described["joint"])


def bench_checkpoint(layers: int = LAYERS) -> Checkpoint:
    """The synthetic checkpoint of the released shape that the benchmark's sets come from."""
    shape = synthetic.Shape(layers=layers)
    return Checkpoint(path="bench-0.6b-v3.nemo", config=synthetic.model_config(shape),
                      weights=LayerByLayerWeights(SEED, layers),
                      tokenizer_model=synthetic.sentencepiece_model(synthetic.pieces(shape.vocab_size)))


def main(folder: str, precision: str, layers: int) -> None:
    torch.manual_seed(SEED)
    checkpoint = bench_checkpoint(layers)
    framing = PARAKEET.frontEnd.zeroPadded
    networks = build_networks(checkpoint, framing)
    encoder = networks.encoder if precision == "float32" else quantize_encoder(networks.encoder, inplace=True)
    tune_joint(networks, encoder)
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=".bench-convert-", dir=parent)
    try:
        written = write_networks(networks, encoder, checkpoint, scratch, precision=precision, version="v3",
                                 framing=framing)
        write_comparisons(written, networks, checkpoint, precision)
        shutil.rmtree(folder, ignore_errors=True)
        os.rename(written, folder)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# glibc's mallopt parameter for the size from which blocks are mapped on their own.
M_MMAP_THRESHOLD = -3

if __name__ == "__main__":
    # Weight-sized blocks mapped on their own go back to the system when freed (the float
    # layers the int8 ones replace); in the heap they would stay counted against the process.
    ctypes.CDLL("libc.so.6").mallopt(M_MMAP_THRESHOLD, 1 << 20)
    if (len(sys.argv) not in (3, 4) or sys.argv[2] not in ("int8", "float32")
            or not all(layers.isdigit() and int(layers) > 0 for layers in sys.argv[3:])):
        sys.exit("usage: write_bench_models.py <set folder> <int8|float32> [layers]")
    torch.set_num_threads(4)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else LAYERS)
