"""From a downloaded LS-EEND checkpoint (its authors publish them on a file host, one per
training set) to our "ls-eend" folder of the matching variant: one model for each step our
diarizer offers (100 to 500 ms, one to five output frames per chunk), all running the same
network, each describing its sizes in the metadata member "config"."""
from __future__ import annotations

import json
import os
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, LSEEND
from model_convert.errors import UnsupportedModel
from model_convert.folder import Description, Feature, share_model, staged_folder, write_model
from model_convert.lseend.checkpoint import read_weights
from model_convert.lseend.network import CONTEXT, LSEEND as Network, MELS, SUBSAMPLING, Shape
from model_convert.progress import Progress, silent

NAMES = LSEEND.features
VARIANTS = tuple(vars(LSEEND.variants))
# The speakers each variant was trained for; the decoder keeps two slots more, and the first
# slot is the non-speech one.
SPEAKERS = {"ami": 4, "callhome": 7, "dihard2": 10, "dihard3": 10}
SAMPLE_RATE, HOP, WINDOW = 8000, 80, 200
FRAME_SECONDS = HOP * SUBSAMPLING / SAMPLE_RATE


class Stage(torch.nn.Module):
    def __init__(self, network: Network) -> None:
        super().__init__()
        self.network = network
        self.inputs = [NAMES.features, NAMES.validMask, NAMES.encoderKv, NAMES.encoderScale, NAMES.encoderConvCache,
                       NAMES.cnnWindow, NAMES.decoderKv, NAMES.decoderScale]
        self.outputs = [NAMES.probs] + [name + NAMES.newSuffix for name in self.inputs[2:]]

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        values = [inputs[name].to(torch.float32) for name in self.inputs]
        results = self.network(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7])
        out: Dict[str, torch.Tensor] = {}
        for name, value in zip(self.outputs, results):
            out[name] = value
        return out


def config(shape: Shape, chunk: int, speakers: int) -> Dict[str, object]:
    return {"chunk_size": chunk, "frame_duration_seconds": FRAME_SECONDS, "max_speakers": speakers,
            "sample_rate": SAMPLE_RATE, "max_nspks": speakers + 2, "hop_length": HOP, "win_length": WINDOW,
            "n_mels": MELS, "context_size": CONTEXT, "subsampling": SUBSAMPLING, "conv_delay": shape.conv_delay,
            "n_units": shape.units, "n_heads": shape.heads, "enc_n_layers": shape.encoder_layers,
            "dec_n_layers": shape.decoder_layers, "conv_kernel_size": shape.conv_cache}


def description(shape: Shape, chunk: int, speakers: int, source: str) -> Description:
    f32 = COMPILED_MODEL.types.float32
    size = shape.units // shape.heads
    mel_frames = (chunk - 1) * SUBSAMPLING + 2 * CONTEXT + 1
    states = [
        (NAMES.encoderKv, [shape.encoder_layers, 1, shape.heads, size, size]),
        (NAMES.encoderScale, [shape.encoder_layers, 1]),
        (NAMES.encoderConvCache, [shape.encoder_layers, 1, shape.conv_cache, shape.units]),
        (NAMES.cnnWindow, [1, shape.units, 2 * shape.conv_delay]),
        (NAMES.decoderKv, [shape.decoder_layers, speakers + 2, shape.heads, size, size]),
        (NAMES.decoderScale, [shape.decoder_layers, 1]),
    ]
    inputs = [Feature(NAMES.features, f32, [1, mel_frames, MELS]), Feature(NAMES.validMask, f32, [chunk])]
    inputs += [Feature(name, f32, dims) for name, dims in states]
    outputs = [Feature(NAMES.probs, f32, [1, chunk, speakers])]
    outputs += [Feature(name + NAMES.newSuffix, f32, dims) for name, dims in states]
    return Description(inputs, outputs, {LSEEND.configKey: json.dumps(config(shape, chunk, speakers)),
                                         "source": source})


def convert(checkpoint: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            variant: str = "") -> str:
    """Writes models_dir/ls-eend/<variant's folder> and returns it."""
    if variant not in VARIANTS:
        raise UnsupportedModel(f"an LS-EEND checkpoint needs --variant, one of {', '.join(VARIANTS)}: the training "
                               "set it was made for")
    weights = read_weights(checkpoint)
    shape = Shape(weights)
    speakers = SPEAKERS[variant]
    network = Network(weights, shape, speakers + 2, speakers).eval()
    progress(0.4)
    short = getattr(LSEEND.variants, variant)
    source = os.path.basename(checkpoint)
    target = os.path.join(models_dir, LSEEND.folder, short)
    with staged_folder(target, replace) as staging:
        steps = os.path.join(staging, LSEEND.stepsFolder, short)
        first = ""
        for chunk, step in enumerate(LSEEND.steps, start=1):
            folder = os.path.join(steps, step, f"{LSEEND.modelPrefix}{short}_{step}{COMPILED_MODEL.suffix}")
            described = description(shape, chunk, speakers, source)
            if not first:
                write_model(folder, Stage(network).eval(), described)
                first = folder
            else:
                share_model(first, folder, described)
    progress(1.0)
    return target
