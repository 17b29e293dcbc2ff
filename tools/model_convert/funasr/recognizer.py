"""What the Paraformer and SenseVoice conversions share: reading the folder (config, SAN-M
encoder weights, feature normalisation) and writing the preprocessor of stacked frames."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Callable, Dict, Sequence

import numpy
import torch

from model_convert.contract import COMPILED_MODEL
from model_convert.errors import UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, write_model
from model_convert.funasr.files import CMVN, CONFIG, MODEL, read_cmvn, read_config, read_weights
from model_convert.regular_file import require_files
from model_convert.funasr.frontend import MEL_BINS, Preprocessor, WavFrontend, check_front_end
from model_convert.funasr.sanm import check_memory
from model_convert.weights import Weights

# Both recognizers stack 7 mel frames and move on by 6.
STACK, SKIP = 7, 6
FEATURES = STACK * MEL_BINS


@dataclass
class RecognizerFolder:
    config: Dict[str, Any]
    weights: Weights
    shift: numpy.ndarray
    scale: numpy.ndarray
    width: int  # the encoder's


def read_folder(folder: str, extra_files: Sequence[str], kind: str, check_config: Callable[[Dict[str, Any]], None],
                memories: Sequence[str], prefixes: Sequence[str]) -> RecognizerFolder:
    """The folder's files checked in turn: the config (front end, the family's own
    `check_config`, the SAN-M memories of the `memories` sections), the weights under
    `prefixes` and the normalisation."""
    require_files(folder, (MODEL, CONFIG, CMVN) + tuple(extra_files), kind)
    config = read_config(folder, kind)
    check_front_end(config, STACK, SKIP)
    check_config(config)
    for name in memories:
        check_memory(config, name)
    weights = read_weights(folder, kind, prefixes)
    shift, scale = read_cmvn(folder, FEATURES, kind)
    return RecognizerFolder(config, weights, shift, scale, weights.shape("encoder.after_norm.weight")[0])


def check_input_width(width: int) -> None:
    if width != FEATURES:
        raise UnsupportedModel(f"the encoder takes {width} values per frame; the preprocessor gives {FEATURES}")


def int8(module: torch.nn.Module) -> torch.nn.Module:
    """Every linear layer with int8 weights; memories, norms and convolutions stay float."""
    return torch.quantization.quantize_dynamic(module, {torch.nn.Linear}, dtype=torch.qint8)


def write_preprocessor(path: str, read: RecognizerFolder, waveform: str, features: str,
                       metadata: Dict[str, str]) -> None:
    f32 = COMPILED_MODEL.types.float32
    write_model(path, Preprocessor(WavFrontend(STACK, SKIP, read.shift, read.scale), waveform, features).eval(),
                Description([Feature(waveform, f32, [1, FLEXIBLE])], [Feature(features, f32, [1, FLEXIBLE, FEATURES])],
                            metadata))
