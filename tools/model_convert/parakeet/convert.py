"""From a checkpoint to a model set folder: rebuild each network, describe it, write it."""
from __future__ import annotations

import copy
import os
from dataclasses import dataclass
from typing import Dict, Optional

from torch import nn

from model_convert.contract import COMPILED_MODEL, CONVERTER, PARAKEET
from model_convert.errors import PARAKEET_KIND
from model_convert.nemo.archive import Checkpoint, read_archive_or_hub_folder
from model_convert.parakeet.hub_folder import is_hub_folder, read_hub_checkpoint
from model_convert.parakeet.catalogue import SetLayout, folder_for, layout_for
from model_convert.parakeet.config import ModelSettings, read_settings
from model_convert.parakeet.decoder import build_decoder, quantize_decoder
from model_convert.parakeet.encoder import build_encoder, project_positions_per_call, quantize_encoder
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model, write_text
from model_convert.parakeet.frontend import build_preprocessor
from model_convert.parakeet.joint import FUNCTIONS as JOINT_FUNCTIONS, build_joint, quantize_joint
from model_convert.parakeet.vocabulary import vocabulary_json
from model_convert.progress import Progress, silent
from model_convert.weights import Weights

ENCODER_PRECISIONS = (CONVERTER.int8Precision, CONVERTER.float32Precision)


@dataclass
class Networks:
    settings: ModelSettings
    preprocessor: nn.Module
    encoder: nn.Module
    decoder: nn.Module
    joint: nn.Module


def build_networks(checkpoint: Checkpoint, framing: str = PARAKEET.frontEnd.zeroPadded) -> Networks:
    weights = Weights(checkpoint.weights)
    settings = read_settings(checkpoint.config, weights)
    return Networks(
        settings=settings,
        preprocessor=build_preprocessor(settings.front_end, weights, framing),
        encoder=build_encoder(settings.encoder, weights),
        decoder=build_decoder(settings.vocab_size, settings.pred_hidden, settings.pred_layers, weights),
        joint=build_joint(settings.encoder.d_model, settings.pred_hidden, settings.joint_hidden, settings.vocab_size,
                          len(settings.durations), settings.joint_out_index, weights),
    )


def descriptions(settings: ModelSettings, top_k: int, metadata: Dict[str, str]) -> Dict[str, Description]:
    bands, d_model, pred = settings.front_end.mel_bands, settings.encoder.d_model, settings.pred_hidden
    state = [settings.pred_layers, 1, pred]

    def f32(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.float32, shape)

    def i32(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.int32, shape)

    # The networks' forward() spells these names out, as TorchScript reads no module globals;
    # the tests hold the two to each other.
    names = PARAKEET.features
    return {
        "preprocessor": Description(
            [f32(names.audioSignal, 1, FLEXIBLE), i32(names.audioLength, 1)],
            [f32(names.mel, 1, bands, FLEXIBLE), i32(names.melLength, 1)], metadata),
        "encoder": Description(
            [f32(names.mel, 1, bands, FLEXIBLE), i32(names.melLength, 1)],
            [f32(names.encoder, 1, d_model, FLEXIBLE), i32(names.encoderLength, 1)], metadata),
        "decoder": Description(
            [i32(names.targets, 1, 1), i32(names.targetLength, 1), f32(names.hiddenIn, *state),
             f32(names.cellIn, *state)],
            [f32(names.decoder, 1, pred, 1), f32(names.hiddenOut, *state), f32(names.cellOut, *state)], metadata),
        "joint": Description(
            [f32(names.encoderStep, 1, d_model, 1), f32(names.decoderStep, 1, pred, 1)],
            [i32(names.tokenId, 1, 1, 1), f32(names.tokenProb, 1, 1, 1), i32(names.duration, 1, 1, 1),
             i32(names.topKIds, 1, 1, top_k), f32(names.topKLogits, 1, 1, top_k)],
            {**metadata, "durations": ",".join(str(d) for d in settings.durations)}, functions=JOINT_FUNCTIONS),
    }


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            precision: str = CONVERTER.int8Precision, version: Optional[str] = None,
            framing: str = PARAKEET.frontEnd.zeroPadded) -> str:
    """Writes the set into models_dir/<catalogue folder> (with "-float32" after it for a
    float32 set) and returns that folder. `precision` is the encoder's; `version` is read from the vocabulary size when not given; `framing`
    is the front end's (see frontend.py)."""
    if precision not in ENCODER_PRECISIONS:
        raise ValueError(f"encoder precision {precision!r}")
    checkpoint = read_archive_or_hub_folder(checkpoint_path, models_dir, PARAKEET_KIND, is_hub_folder,
                                            read_hub_checkpoint)
    progress(0.1)
    return write_set(checkpoint, models_dir, replace, progress, precision=precision, version=version,
                     framing=framing)


def write_set(checkpoint: Checkpoint, models_dir: str, replace: bool = False, progress: Progress = silent, *,
              precision: str = CONVERTER.int8Precision, version: Optional[str] = None,
              framing: str = PARAKEET.frontEnd.zeroPadded) -> str:
    """The set of a checkpoint already read (or built in memory), written as `convert` writes it."""
    if precision not in ENCODER_PRECISIONS:
        raise ValueError(f"encoder precision {precision!r}")
    networks = build_networks(checkpoint, framing)
    progress(0.3)
    # The float encoder is not needed once its int8 form exists: it is quantized in place.
    encoder = networks.encoder
    if precision == CONVERTER.int8Precision:
        encoder = quantize_encoder(encoder, inplace=True)
    progress(0.5)
    return write_networks(networks, encoder, checkpoint, models_dir, replace, progress, precision=precision,
                          version=version, framing=framing)


def write_networks(networks: Networks, encoder: nn.Module, checkpoint: Checkpoint, models_dir: str,
                   replace: bool = False, progress: Progress = silent, *, precision: str, version: Optional[str],
                   framing: str) -> str:
    """The set of networks already built from `checkpoint`, with `encoder` in `precision`
    (the networks' own, or its int8 form). An int8 set's joint has its output layer in int8
    too, and its decoder its LSTM's products; `networks.joint` and `networks.decoder` stay
    float."""
    layout: SetLayout = layout_for(version, networks.settings.vocab_size)
    vocabulary = vocabulary_json(checkpoint.tokenizer_model, networks.settings.vocab_size, checkpoint.pieces)
    metadata = {"source": os.path.basename(checkpoint.path), "version": layout.version,
                PARAKEET.encoderPrecisionKey: precision, PARAKEET.frontEnd.metadataKey: framing}
    described = descriptions(networks.settings, networks.joint.top_k, metadata)
    joint = networks.joint
    decoder = networks.decoder
    if precision == CONVERTER.int8Precision:
        joint = quantize_joint(copy.deepcopy(joint))
        decoder = quantize_decoder(copy.deepcopy(decoder))
    else:
        encoder = project_positions_per_call(encoder)
    target = os.path.join(models_dir, folder_for(layout, precision))
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, layout.preprocessor), networks.preprocessor, described["preprocessor"])
        write_model(os.path.join(staging, layout.encoder), encoder, described["encoder"])
        progress(0.8)
        write_model(os.path.join(staging, layout.decoder), decoder, described["decoder"])
        write_model(os.path.join(staging, layout.joint), joint, described["joint"])
        write_text(os.path.join(staging, layout.vocabulary), vocabulary)
    progress(1.0)
    return target
