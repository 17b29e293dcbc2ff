"""From a published CAM++ checkpoint (a torch.save of the network's state dict) to our CAM++
folder: the preprocessor (waveform to mean-normalised filter-bank features) and the embedding
network."""
from __future__ import annotations

import os
from typing import Dict

import torch

from model_convert.attributes import bind_attributes
from model_convert.campplus.network import EMBEDDING, MEL_BINS, CamPlusPlus, read_shape
from model_convert.contract import CAMPPLUS, COMPILED_MODEL
from model_convert.errors import NotACheckpoint
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model
from model_convert.kaldi_fbank import POVEY, KaldiFbank
from model_convert.pickled_checkpoint import load_checkpoint
from model_convert.progress import Progress, silent
from model_convert.weights import Weights

KIND = "a CAM++ speaker-embedding checkpoint (a torch.save state dict)"
NAMES = CAMPPLUS.features
# Our pipeline hands the preprocessor 16-bit sample values; the publisher's front end reads ±1.
SAMPLE_SCALE = 32768.0


class Preprocessor(torch.nn.Module):
    """waveform [1, samples] (±32768) into features [1, frames, 80]."""

    def __init__(self) -> None:
        super().__init__()
        self.fbank = KaldiFbank(POVEY, MEL_BINS, scale=1.0 / SAMPLE_SCALE)
        bind_attributes(self, NAMES, waveform="waveform", features="features")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        waveform = inputs[self.waveform].to(torch.float32)
        return {self.features: self.fbank(waveform.reshape(waveform.size(0), -1))}


class Embedder(torch.nn.Module):
    """feats [1, frames, 80] into embedding [1, 192]."""

    def __init__(self, network: CamPlusPlus) -> None:
        super().__init__()
        self.network = network
        bind_attributes(self, NAMES, feats="feats", embedding="embedding")

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.embedding: self.network(inputs[self.feats].to(torch.float32))}


def read_weights(path: str) -> Weights:
    """The flat state dict; a pickle that holds other objects beside it reads them as inert data."""
    checkpoint = load_checkpoint(path, path, KIND)
    if not isinstance(checkpoint, dict) or not checkpoint:
        raise NotACheckpoint(path, "it holds no state dict", KIND)
    for name, value in checkpoint.items():
        if not isinstance(name, str) or not isinstance(value, torch.Tensor):
            raise NotACheckpoint(path, f"it holds {name!r}, which is not a tensor", KIND)
    return Weights(dict(checkpoint))


def convert(checkpoint: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the CAM++ folder> and returns it."""
    weights = read_weights(checkpoint)
    network = CamPlusPlus(weights, read_shape(weights))
    progress(0.3)
    f32 = COMPILED_MODEL.types.float32
    metadata = {"source": os.path.basename(checkpoint)}
    target = os.path.join(models_dir, CAMPPLUS.folder)
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, CAMPPLUS.preprocessor), Preprocessor().eval(),
                    Description([Feature(NAMES.waveform, f32, [1, FLEXIBLE])],
                                [Feature(NAMES.features, f32, [1, FLEXIBLE, MEL_BINS])], metadata))
        progress(0.5)
        write_model(os.path.join(staging, CAMPPLUS.model), Embedder(network).eval(),
                    Description([Feature(NAMES.feats, f32, [1, FLEXIBLE, MEL_BINS])],
                                [Feature(NAMES.embedding, f32, [1, EMBEDDING])], metadata))
    progress(1.0)
    return target
