"""Writes the benchmark's model set through the model converter: a synthetic checkpoint of the
released 0.6B v3 shape (24 layers, random weights), built in memory and converted with the
converter's own code, so the benchmark runs the graphs users run.

    write_bench_models.py <set folder> <int8|float32>
"""
from __future__ import annotations

import os
import shutil
import sys
import tempfile

import numpy as np
import torch

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "tools")]

import synthetic_checkpoint as synthetic  # noqa: E402
from model_convert.contract import PARAKEET  # noqa: E402
from model_convert.parakeet.archive import Checkpoint  # noqa: E402
from model_convert.parakeet.convert import build_networks, write_set  # noqa: E402
from model_convert.parakeet.encoder import quantize_encoder  # noqa: E402

NAMES = PARAKEET.features
SEED = 7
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


def greedy_token_share(networks, frames: torch.Tensor) -> float:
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


@torch.no_grad()
def tune_joint(checkpoint: Checkpoint, precision: str) -> None:
    """Random weights make every frame of the encoder's output nearly alike and give the blank
    no special standing, so a pass would yield a token on every frame or on none, and one fixed
    duration class. The joint's output layer is tuned in the weights instead: the one-frame
    duration always wins (one joint call per frame, as in speech); the blank's row gains the
    direction in which the frames differ most, so its logit swings from frame to frame; and its
    bias is searched by bisection until a greedy pass over the frames of noise like the
    benchmark's (a few 15 s windows), through the encoder of the precision written, yields a token on about
    TOKEN_SHARE of the joint calls."""
    durations = checkpoint.config["decoding"]["durations"]
    weight, bias = checkpoint.weights["joint.joint_net.2.weight"], checkpoint.weights["joint.joint_net.2.bias"]
    blank = checkpoint.config["decoder"]["vocab_size"]
    bias[blank + 1:] = 0.0
    bias[blank + 1 + durations.index(1)] = 1000.0
    networks = build_networks(checkpoint)
    encoder = networks.encoder if precision == "float32" else quantize_encoder(networks.encoder)
    windows = []
    for seed in range(TUNING_WINDOWS):
        audio = torch.from_numpy((0.1 * np.random.default_rng(seed).standard_normal(15 * 16000)).astype(np.float32))
        features = networks.preprocessor({NAMES.audioSignal: audio[None],
                                          NAMES.audioLength: torch.tensor([audio.numel()], dtype=torch.int32)})
        windows.append(encoder(features)[NAMES.encoder][0].t())
    joint = networks.joint
    hidden = torch.relu(joint.enc(torch.cat(windows)) + joint.pred.bias)
    direction = torch.pca_lowrank(hidden - hidden.mean(0), q=1, center=False)[2][:, 0]
    weight[blank] += BLANK_SWING * direction / (hidden @ direction).std()
    joint.out.weight[blank] = weight[blank]
    low, high = -100.0, 100.0
    for _ in range(20):
        middle = (low + high) / 2
        joint.out.bias[blank] = middle
        if sum(greedy_token_share(networks, frames) for frames in windows) / len(windows) > TOKEN_SHARE:
            low = middle
        else:
            high = middle
    bias[blank] = (low + high) / 2


def main(folder: str, precision: str) -> None:
    torch.manual_seed(SEED)
    shape = synthetic.Shape(layers=24)
    weights = synthetic.state_dict(shape, seed=SEED)
    for key, tensor in weights.items():
        if key.endswith(BRANCH_OUTPUTS):
            tensor *= BRANCH_SCALE
    checkpoint = Checkpoint(path="bench-0.6b-v3.nemo", config=synthetic.model_config(shape), weights=weights,
                            tokenizer_model=synthetic.sentencepiece_model(synthetic.pieces(shape.vocab_size)))
    tune_joint(checkpoint, precision)
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix=".bench-convert-", dir=parent)
    try:
        written = write_set(checkpoint, scratch, version="v3", encoder_precision=precision)
        shutil.rmtree(folder, ignore_errors=True)
        os.rename(written, folder)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("int8", "float32"):
        sys.exit("usage: write_bench_models.py <set folder> <int8|float32>")
    torch.set_num_threads(4)
    main(sys.argv[1], sys.argv[2])
