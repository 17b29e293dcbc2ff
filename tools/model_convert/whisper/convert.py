"""From a Whisper checkpoint to a model folder: the three stages, their descriptions and the
tokenizer files, placed under the catalogue's folder name."""
from __future__ import annotations

import gc
import os
import shutil
from typing import Dict

import torch
from torch import nn

from model_convert.contract import COMPILED_MODEL, CONVERTER, WHISPER
from model_convert.folder import Description, Feature, disk_error, staged_folder, write_model
from model_convert.int8_linear import quantize_linear_layers
from model_convert.progress import Progress, silent
from model_convert.weights import Weights
from model_convert.whisper.catalogue import PRECISIONS, folder_name, variant_name
from model_convert.whisper.checkpoint import WhisperCheckpoint, read_whisper_checkpoint
from model_convert.whisper.dimensions import check_dimensions
from model_convert.whisper.networks import (CACHE_LENGTH, FRAMES, WINDOW_SAMPLES, MelSpectrogram, load_decoder, load_encoder,
                                           state_dtype, window_state_shapes)

MEL_STAGE = WHISPER.melStage
ENCODER_STAGE = WHISPER.encoderStage
DECODER_STAGE = WHISPER.decoderStage
STAGES = (MEL_STAGE, ENCODER_STAGE, DECODER_STAGE)


def descriptions(dims: Dict[str, int], metadata: Dict[str, str]) -> Dict[str, Description]:
    mels, width, positions = dims["n_mels"], dims["n_audio_state"], dims["n_audio_ctx"]
    rows = dims["n_text_layer"] * dims["n_text_state"]

    def f16(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.float16, shape)

    def i32(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.int32, shape)

    features = f16(WHISPER.melOutput, 1, mels, 1, FRAMES)
    embeds = f16(WHISPER.encoderOutput, 1, width, 1, positions)
    decoder_inputs = [i32(WHISPER.decoderInputs[0], 1), i32(WHISPER.decoderInputs[1], 1),
                      f16(WHISPER.decoderInputs[2], 1, rows, 1, CACHE_LENGTH),
                      f16(WHISPER.decoderInputs[3], 1, rows, 1, CACHE_LENGTH),
                      i32(WHISPER.decoderInputs[4], 1, CACHE_LENGTH), embeds,
                      f16(WHISPER.decoderInputs[6], 1, CACHE_LENGTH)]
    decoder_outputs = [f16(WHISPER.decoderOutputs[0], 1, 1, dims["n_vocab"]),
                       f16(WHISPER.decoderOutputs[1], 1, rows, 1, 1), f16(WHISPER.decoderOutputs[2], 1, rows, 1, 1),
                       f16(WHISPER.decoderOutputs[3], 1, positions)]
    types = {torch.int32: COMPILED_MODEL.types.int32, torch.float16: COMPILED_MODEL.types.float16,
             torch.float32: COMPILED_MODEL.types.float32}
    window_state = [Feature(name, types[state_dtype(name)], shape) for name, shape in window_state_shapes(dims).items()]
    return {
        "mel": Description([Feature(WHISPER.melInput, COMPILED_MODEL.types.float32, [WINDOW_SAMPLES])], [features], metadata),
        "encoder": Description([features], [embeds], metadata),
        "decoder": Description(decoder_inputs, decoder_outputs, metadata, window_state),
    }


def int8_layers(module: nn.Module) -> nn.Module:
    """`module` with int8 weights in every linear layer, a scale for each output's row,
    activations quantized on the fly, replaced in place. The float layers it drops sit in reference cycles the quantizer leaves,
    which only the cycle collector frees: collected here, before the next part is quantized."""
    quantize_linear_layers(module, inplace=True)
    gc.collect()
    return module


def build_stage(checkpoint: WhisperCheckpoint, weights: Weights, name: str,
                precision: str = CONVERTER.float32Precision) -> nn.Module:
    """One of the three stages; with int8, every linear layer of the encoder and the decoder
    holds int8 weights and quantizes its activations on the fly."""
    quantized = precision == CONVERTER.int8Precision
    if name == MEL_STAGE:
        return MelSpectrogram(checkpoint.dims["n_mels"]).eval()
    if name == ENCODER_STAGE:
        return load_encoder(checkpoint.dims, weights, int8_layers if quantized else lambda block: block)
    decoder = load_decoder(checkpoint.dims, weights)
    if quantized:
        for block in decoder.blocks:
            int8_layers(block)
        int8_layers(decoder)  # the logits, the one linear layer left
    return decoder


def checked_weights(checkpoint: WhisperCheckpoint, precision: str) -> Weights:
    if precision not in PRECISIONS:
        raise ValueError(f"precision {precision!r}")
    weights = Weights(checkpoint.weights)
    check_dimensions(checkpoint.dims, weights)
    return weights


def build_stages(checkpoint: WhisperCheckpoint, precision: str = CONVERTER.float32Precision) -> Dict[str, nn.Module]:
    """The three stages at once, for a caller that runs them side by side."""
    weights = checked_weights(checkpoint, precision)
    return {name: build_stage(checkpoint, weights, name, precision) for name in STAGES}


def convert_checkpoint(checkpoint: WhisperCheckpoint, models_dir: str, replace: bool = False,
                       progress: Progress = silent, *, precision: str = CONVERTER.float32Precision) -> str:
    variant = variant_name(checkpoint.dims)
    folder = folder_name(variant, precision)
    weights = checked_weights(checkpoint, precision)
    metadata = {"source": os.path.basename(os.path.normpath(checkpoint.path)), "variant": variant,
                "precision": precision}
    described = descriptions(checkpoint.dims, metadata)
    target = os.path.join(models_dir, folder)
    with staged_folder(target, replace) as staging:
        # A stage at a time, each written and let go before the next is made: a set's memory
        # peak is then its largest stage, not all three.
        for index, (name, description) in enumerate(zip(STAGES, ("mel", "encoder", "decoder"))):
            stage = build_stage(checkpoint, weights, name, precision)
            write_model(os.path.join(staging, name), stage, described[description])
            del stage
            gc.collect()
            progress(0.2 + 0.8 * (index + 1) / (len(STAGES) + 1))
        # The tokenizer search looks in the model folder itself.
        for name, path in checkpoint.tokenizer_files.items():
            try:
                shutil.copyfile(path, os.path.join(staging, name))
            except OSError as failure:
                raise disk_error(failure, os.path.join(staging, name)) from None
    progress(1.0)
    return target


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            precision: str = CONVERTER.float32Precision) -> str:
    """Writes the set into models_dir/<catalogue folder> and returns that folder."""
    checkpoint = read_whisper_checkpoint(checkpoint_path)
    progress(0.2)
    return convert_checkpoint(checkpoint, models_dir, replace, progress, precision=precision)
