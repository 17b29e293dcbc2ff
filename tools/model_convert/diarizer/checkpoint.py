"""The published diarization pipeline folder: segmentation/pytorch_model.bin and
embedding/pytorch_model.bin (training checkpoints that carry the publisher's own objects beside
the weights, read with the restricted unpickler) and plda/xvec_transform.npz, plda/plda.npz
(plain arrays)."""
from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Any, Dict

import numpy

from model_convert.errors import NotACheckpoint
from model_convert.npz_file import read_arrays
from model_convert.pickled_checkpoint import load_checkpoint, state_dict
from model_convert.regular_file import require_files
from model_convert.diarizer.plda import PLDA_SHAPES, TRANSFORM_SHAPES
from model_convert.weights import Weights

KIND = "a speaker-diarization pipeline folder (segmentation/, embedding/ and plda/)"
SEGMENTATION = os.path.join("segmentation", "pytorch_model.bin")
EMBEDDING = os.path.join("embedding", "pytorch_model.bin")
TRANSFORM = os.path.join("plda", "xvec_transform.npz")
PLDA = os.path.join("plda", "plda.npz")
FILES = (SEGMENTATION, EMBEDDING, TRANSFORM, PLDA)


@dataclass
class Pipeline:
    segmentation: Weights
    hyper_parameters: Dict[str, Any]
    embedding: Weights
    transform: Dict[str, numpy.ndarray]
    plda: Dict[str, numpy.ndarray]


def _training_checkpoint(folder: str, name: str) -> tuple:
    path = os.path.join(folder, name)
    checkpoint = load_checkpoint(path, path, KIND)
    return checkpoint, Weights(state_dict(checkpoint, "state_dict", path, KIND))


def read(folder: str) -> Pipeline:
    require_files(folder, FILES, KIND)
    segmentation, segmentation_weights = _training_checkpoint(folder, SEGMENTATION)
    hyper_parameters = segmentation.get("hyper_parameters")
    if not isinstance(hyper_parameters, dict):
        raise NotACheckpoint(os.path.join(folder, SEGMENTATION), "it holds no hyper_parameters", KIND)
    _, embedding_weights = _training_checkpoint(folder, EMBEDDING)
    transform = read_arrays(os.path.join(folder, TRANSFORM), os.path.join(folder, TRANSFORM), TRANSFORM_SHAPES, KIND)
    plda = read_arrays(os.path.join(folder, PLDA), os.path.join(folder, PLDA), PLDA_SHAPES, KIND)
    return Pipeline(segmentation_weights, dict(hyper_parameters), embedding_weights, transform, plda)
