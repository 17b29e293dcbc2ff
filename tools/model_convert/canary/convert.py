"""From a Canary 1B v2 checkpoint (.nemo, or the model hub's folder form) to the recognizer's
set: <models>/canary-1b-v2 with Preprocessor, the precision's Encoder and Decoder (float
weights under the fp16 names, int8 under the int8 ones), Projection and vocab.json. A set of
the other precision already there keeps its encoder and decoder: the folder is replaced as a
whole, with them carried over."""
from __future__ import annotations

import os
import shutil
from typing import Any, Dict

from model_convert.canary.config import BUFFER, ENCODER_FRAMES, WIDTH, WINDOW_SAMPLES, read_settings
from model_convert.canary.network import (AudioEncoder, Preprocessor, build_decoder, build_projection,
                                          quantize_decoder)
from model_convert.canary.hub_folder import is_hub_folder, read_hub_checkpoint
from model_convert.canary.vocabulary import (WORD_MARK, padded_size, prompt_ids, prompt_metadata, read_pieces,
                                             vocabulary_json)
from model_convert.contract import CANARY, COMPILED_MODEL, PARAKEET
from model_convert.errors import ShapeMismatch
from model_convert.folder import Description, Feature, disk_error, staged_folder, write_model, write_text
from model_convert.nemo.archive import Checkpoint, read_archive_or_hub_folder
from model_convert.nemo.fastconformer import build_encoder, quantize_encoder
from model_convert.nemo.frontend import build_preprocessor
from model_convert.progress import Progress, silent
from model_convert.weights import Weights

CANARY_KIND = "a Canary checkpoint (.nemo archive)"
TARGET_CLASS = "EncDecMultiTaskModel"
PRECISIONS = (CANARY.fp16Precision, CANARY.int8Precision)
# The encoder's and decoder's folders per precision.
STAGES = {CANARY.fp16Precision: (CANARY.encoder, CANARY.decoder),
          CANARY.int8Precision: (CANARY.encoderInt8, CANARY.decoderInt8)}


def recognises_config(config: Dict[str, Any]) -> bool:
    """The archive's YAML names the publisher's multitask class; a config without a class
    name is Canary when it has a prompt format and a Transformer decoder."""
    target = config.get("target")
    if isinstance(target, str) and target:
        return target.rsplit(".", 1)[-1] == TARGET_CLASS
    return isinstance(config.get("prompt_format"), str) and isinstance(config.get("transf_decoder"), dict)


def descriptions(mel_bands: int, mel_frames: int, vocab_size: int, metadata: Dict[str, str]) -> Dict[str, Description]:
    names, width = CANARY.features, WIDTH

    def f32(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.float32, shape)

    def i32(name: str, *shape: int) -> Feature:
        return Feature(name, COMPILED_MODEL.types.int32, shape)

    return {
        "preprocessor": Description([f32(names.audioSignal, 1, WINDOW_SAMPLES), i32(names.audioLength, 1)],
                                    [f32(names.processed, 1, mel_bands, mel_frames), i32(names.processedLength, 1)],
                                    metadata),
        "encoder": Description([f32(names.features, 1, mel_bands, mel_frames), i32(names.featuresLength, 1)],
                               [f32(names.encoder, 1, ENCODER_FRAMES, width), i32(names.encoderLength, 1)], metadata),
        "decoder": Description([i32(names.inputIds, 1, BUFFER), f32(names.decoderMask, 1, BUFFER),
                                f32(names.encoderEmbeddings, 1, ENCODER_FRAMES, width),
                                f32(names.encoderMask, 1, ENCODER_FRAMES)],
                               [f32(names.decoder, 1, BUFFER, width)], metadata),
        "projection": Description([f32(names.hidden, 1, width)], [f32(names.logits, 1, vocab_size)], metadata),
    }


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            precision: str = CANARY.fp16Precision, framing: str = PARAKEET.frontEnd.zeroPadded) -> str:
    """Writes the set into models_dir/canary-1b-v2 and returns that folder; `precision` is the
    encoder's and decoder's, `framing` the front end's (see nemo/frontend.py)."""
    if precision not in PRECISIONS:
        raise ValueError(f"Canary precision {precision!r}")
    checkpoint = read_archive_or_hub_folder(checkpoint_path, models_dir, CANARY_KIND, is_hub_folder,
                                            read_hub_checkpoint)
    progress(0.1)
    return write_set(checkpoint, models_dir, replace, progress, precision=precision, framing=framing)


def _carry_over(target: str, staging: str, precision: str) -> None:
    """The other precisions' encoder and decoder of the set being replaced, into its successor
    (as links to the same files where the file system has them)."""
    if not os.path.isdir(target):
        return
    for other, stages in STAGES.items():
        if other == precision:
            continue
        for stage in stages:
            source = os.path.join(target, stage)
            if not os.path.isdir(source):
                continue
            try:
                shutil.copytree(source, os.path.join(staging, stage), copy_function=_link_or_copy)
            except (OSError, shutil.Error) as failure:
                raise disk_error(failure if isinstance(failure, OSError) else OSError(str(failure)),
                                 os.path.join(staging, stage)) from None


def _link_or_copy(source: str, target: str) -> None:
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def write_set(checkpoint: Checkpoint, models_dir: str, replace: bool = False, progress: Progress = silent, *,
              precision: str = CANARY.fp16Precision, framing: str = PARAKEET.frontEnd.zeroPadded) -> str:
    """The set of a checkpoint already read, written as `convert` writes it."""
    weights = Weights(checkpoint.weights)
    settings = read_settings(checkpoint.config, weights)
    if checkpoint.pieces is not None:
        pieces, tokenizer = checkpoint.pieces, f"the tokenizer of {checkpoint.path}"
    else:
        pieces = read_pieces(checkpoint.config, checkpoint.tokenizer_model)
        tokenizer = f"the tokenizer model inside {checkpoint.path}"
    ids = prompt_ids(pieces, tokenizer)
    if padded_size(pieces) != settings.vocab_size:
        raise ShapeMismatch("transf_decoder._embedding.token_embedding.weight", [padded_size(pieces), WIDTH],
                            [settings.vocab_size, WIDTH])
    metadata = {"source": os.path.basename(checkpoint.path), "precision": precision}
    described = descriptions(settings.front_end.mel_bands, settings.mel_frames, settings.vocab_size,
                             {**metadata, PARAKEET.frontEnd.metadataKey: framing})
    # The prompt as this tokenizer numbers it, which the recognizer writes; the first piece
    # stays noted for sets read before the ids were.
    described["decoder"].metadata.update(prompt_metadata(ids), prompt_first_piece=WORD_MARK)
    progress(0.2)
    encoder = build_encoder(settings.encoder, weights)
    decoder = build_decoder(settings, weights)
    if precision == CANARY.int8Precision:
        encoder = quantize_encoder(encoder, inplace=True)
        decoder = quantize_decoder(decoder)
    progress(0.4)
    encoder_folder, decoder_folder = STAGES[precision]
    target = os.path.join(models_dir, CANARY.folder)
    with staged_folder(target, replace) as staging:
        _carry_over(target, staging, precision)
        write_model(os.path.join(staging, CANARY.preprocessor),
                    Preprocessor(build_preprocessor(settings.front_end, weights, framing)).eval(),
                    described["preprocessor"])
        write_model(os.path.join(staging, encoder_folder), AudioEncoder(encoder).eval(), described["encoder"])
        progress(0.7)
        write_model(os.path.join(staging, decoder_folder), decoder, described["decoder"])
        write_model(os.path.join(staging, CANARY.projection), build_projection(settings, weights),
                    described["projection"])
        write_text(os.path.join(staging, CANARY.vocabulary), vocabulary_json(pieces))
    progress(1.0)
    return target
