"""From a Whisper checkpoint to a model folder: the three stages, their descriptions and the
tokenizer files, placed under the catalogue's folder name."""
from __future__ import annotations

import os
import shutil
from typing import Dict, Optional

import torch
from torch import nn

from model_convert.folder import Description, Feature, disk_error, staged_folder, write_model
from model_convert.progress import Progress, silent
from model_convert.weights import Weights
from model_convert.whisper.catalogue import PRECISIONS, folder_name, variant_name
from model_convert.whisper.checkpoint import WhisperCheckpoint, read_whisper_checkpoint
from model_convert.whisper.networks import CACHE_LENGTH, FRAMES, WINDOW_SAMPLES, MelSpectrogram, load_decoder, load_encoder

MEL_STAGE = "MelSpectrogram.mlmodelc"
ENCODER_STAGE = "AudioEncoder.mlmodelc"
DECODER_STAGE = "TextDecoder.mlmodelc"
# Tells the loader that the model changes between calls (the decoder's cross-attention
# memo), so that it never runs two calls of it at once.
KEEPS_STATE = "keeps_state_between_calls"


def descriptions(dims: Dict[str, int], metadata: Dict[str, str]) -> Dict[str, Description]:
    mels, width, positions = dims["n_mels"], dims["n_audio_state"], dims["n_audio_ctx"]
    rows = dims["n_text_layer"] * dims["n_text_state"]

    def f16(name: str, *shape: int) -> Feature:
        return Feature(name, "float16", shape)

    def i32(name: str, *shape: int) -> Feature:
        return Feature(name, "int32", shape)

    features = f16("melspectrogram_features", 1, mels, 1, FRAMES)
    embeds = f16("encoder_output_embeds", 1, width, 1, positions)
    return {
        "mel": Description([Feature("audio", "float32", [WINDOW_SAMPLES])], [features], metadata),
        "encoder": Description([features], [embeds], metadata),
        "decoder": Description(
            [i32("input_ids", 1), i32("cache_length", 1), f16("key_cache", 1, rows, 1, CACHE_LENGTH),
             f16("value_cache", 1, rows, 1, CACHE_LENGTH), i32("kv_cache_update_mask", 1, CACHE_LENGTH),
             embeds, f16("decoder_key_padding_mask", 1, CACHE_LENGTH)],
            [f16("logits", 1, 1, dims["n_vocab"]), f16("key_cache_updates", 1, rows, 1, 1),
             f16("value_cache_updates", 1, rows, 1, 1), f16("alignment_heads_weights", 1, positions)],
            dict(metadata, **{KEEPS_STATE: "true"})),
    }


def build_stages(checkpoint: WhisperCheckpoint, precision: str = "float32",
                 memo_entries: Optional[int] = None) -> Dict[str, nn.Module]:
    """The three stages; with int8, every linear layer of the encoder and the decoder holds
    int8 weights and quantizes its activations on the fly. `memo_entries` overrides the size
    of the decoder's cross-attention memo (0: none)."""
    if precision not in PRECISIONS:
        raise ValueError(f"precision {precision!r}")
    weights = Weights(checkpoint.weights)
    stages: Dict[str, nn.Module] = {
        MEL_STAGE: MelSpectrogram(checkpoint.dims["n_mels"]).eval(),
        ENCODER_STAGE: load_encoder(checkpoint.dims, weights),
        DECODER_STAGE: load_decoder(checkpoint.dims, weights, memo_entries),
    }
    if precision == "int8":
        for name in (ENCODER_STAGE, DECODER_STAGE):
            stages[name] = torch.quantization.quantize_dynamic(stages[name], {nn.Linear}, dtype=torch.qint8)
    return stages


def convert_checkpoint(checkpoint: WhisperCheckpoint, models_dir: str, replace: bool = False,
                       precision: str = "float32", progress: Progress = silent) -> str:
    variant = variant_name(checkpoint.dims)
    folder = folder_name(variant, precision)
    stages = build_stages(checkpoint, precision)
    progress(0.4)
    metadata = {"source": os.path.basename(os.path.normpath(checkpoint.path)), "variant": variant,
                "precision": precision}
    described = descriptions(checkpoint.dims, metadata)
    target = os.path.join(models_dir, folder)
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, MEL_STAGE), stages[MEL_STAGE], described["mel"])
        write_model(os.path.join(staging, ENCODER_STAGE), stages[ENCODER_STAGE], described["encoder"])
        progress(0.7)
        write_model(os.path.join(staging, DECODER_STAGE), stages[DECODER_STAGE], described["decoder"])
        # The tokenizer search looks in the model folder itself.
        for name, path in checkpoint.tokenizer_files.items():
            try:
                shutil.copyfile(path, os.path.join(staging, name))
            except OSError as failure:
                raise disk_error(failure, os.path.join(staging, name)) from None
    progress(1.0)
    return target


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, precision: str = "float32",
            progress: Progress = silent) -> str:
    """Writes the set into models_dir/<catalogue folder> and returns that folder."""
    checkpoint = read_whisper_checkpoint(checkpoint_path)
    progress(0.2)
    return convert_checkpoint(checkpoint, models_dir, replace, precision, progress)
