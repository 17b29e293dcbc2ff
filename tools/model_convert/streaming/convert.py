"""From a cache-aware streaming checkpoint to the recognizers' folders: one folder per chunk
size the checkpoint was trained for (or the one asked for), each written in a staging folder
and moved into place when complete.

End-of-utterance model: <models>/parakeet-eou-streaming/<ms>ms with "streaming_encoder",
"decoder", "joint_decision" and "vocab.json". English model: <models>/nemotron-streaming/<ms>ms
with "encoder/encoder_int8" (its linear layers in int8 by default, or float32 when asked), "decoder",
"joint", "tokenizer.json" and "metadata.json". The end-of-utterance encoder keeps float weights."""
from __future__ import annotations

import json
import os
from dataclasses import dataclass
from typing import Dict, List, Optional

from torch import nn

from model_convert import staging
from model_convert.contract import COMPILED_MODEL, CONVERTER, STREAMING
from model_convert.errors import OutputError, UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model, write_text
from model_convert.nemo.archive import Checkpoint, read_checkpoint
from model_convert.nemo.fastconformer import quantize_encoder
from model_convert.parakeet.vocabulary import vocabulary_json
from model_convert.progress import Progress, silent
from model_convert.streaming.encoder import build_encoder
from model_convert.streaming.encoder_stages import EouStreamingEncoder, NemotronStreamingEncoder
from model_convert.streaming.joint import EouJointDecision, NemotronJoint, build_joint
from model_convert.streaming.prediction import EouDecoder, NemotronDecoder, build_prediction
from model_convert.streaming.settings import (ENCODER_FRAME_MS, EOU, EOU_PIECE, PRE_ENCODE_FRAMES, SUBSAMPLING,
                                              StreamingSettings, lookahead_for, read_settings, supported_chunks)
from model_convert.weights import Weights

STREAMING_KIND = "a cache-aware streaming checkpoint (.nemo archive)"
SAMPLE_RATE = 16000
# The token that ends an utterance, where the end-of-utterance recognizer looks for it.
EOU_TOKEN_ID = 1024


def family_folder(family: str) -> str:
    return STREAMING.eou.folder if family == EOU else STREAMING.nemotron.folder


def chunk_folder(chunk_ms: int) -> str:
    return f"{chunk_ms}{STREAMING.chunkFolderSuffix}"


def f32(name: str, *shape: int) -> Feature:
    return Feature(name, COMPILED_MODEL.types.float32, shape)


def i32(name: str, *shape: int) -> Feature:
    return Feature(name, COMPILED_MODEL.types.int32, shape)


@dataclass
class Stages:
    """One chunk size's networks with their descriptions, keyed by file name."""
    models: Dict[str, nn.Module]
    descriptions: Dict[str, Description]


def _vocabulary(checkpoint: Checkpoint, settings: StreamingSettings) -> str:
    text = vocabulary_json(checkpoint.tokenizer_model, settings.vocab_size)
    if settings.family == EOU and json.loads(text).get(str(EOU_TOKEN_ID)) != EOU_PIECE:
        raise UnsupportedModel(f"an end-of-utterance model whose token {EOU_TOKEN_ID} is not {EOU_PIECE}")
    return text


def encoder_metadata(metadata: Dict[str, str]) -> Dict[str, str]:
    """The encoders tell a stream's first chunk by its empty caches, not by its length: the
    recognizers may give them a stream's last chunk at its true length."""
    return {**metadata, STREAMING.lastChunkKey: STREAMING.lastChunkAtTrueLength}


def eou_stages(settings: StreamingSettings, weights: Weights, chunk_ms: int, metadata: Dict[str, str]) -> Stages:
    enc = settings.encoder
    names, d, pred = STREAMING.eou.features, enc.d_model, settings.pred_hidden
    channel = [enc.layers, 1, enc.left_context, d]
    time = [enc.layers, 1, d, enc.conv_kernel - 1]
    state = [settings.pred_layers, 1, pred]
    core = build_encoder(enc, weights, lookahead_for(settings, chunk_ms))
    prediction = build_prediction(settings.vocab_size, pred, settings.pred_layers, weights)
    joint = build_joint(d, pred, settings.joint_hidden, settings.vocab_size + 1, settings.joint_out_index, weights)
    bands = enc.mel_bands
    return Stages(
        models={STREAMING.eou.encoder: EouStreamingEncoder(core), STREAMING.eou.decoder: EouDecoder(prediction),
                STREAMING.eou.joint: EouJointDecision(joint)},
        descriptions={
            STREAMING.eou.encoder: Description(
                [f32(names.audioSignal, 1, bands, FLEXIBLE), i32(names.audioLength, 1),
                 f32(names.preCache, 1, bands, PRE_ENCODE_FRAMES), f32(names.cacheLastChannel, *channel),
                 f32(names.cacheLastTime, *time), i32(names.cacheLastChannelLen, 1)],
                [f32(names.encodedOutput, 1, d, FLEXIBLE), f32(names.newPreCache, 1, bands, PRE_ENCODE_FRAMES),
                 f32(names.newCacheLastChannel, *channel), f32(names.newCacheLastTime, *time),
                 i32(names.newCacheLastChannelLen, 1)], encoder_metadata(metadata)),
            STREAMING.eou.decoder: Description(
                [i32(names.targets, 1, 1), i32(names.targetLength, 1), f32(names.hiddenIn, *state),
                 f32(names.cellIn, *state)],
                [f32(names.decoder, 1, pred, 1), f32(names.hiddenOut, *state), f32(names.cellOut, *state)], metadata),
            STREAMING.eou.joint: Description(
                [f32(names.encoderStep, 1, d, 1), f32(names.decoderStep, 1, pred, 1)], [i32(names.tokenId, 1)],
                metadata),
        })


def nemotron_stages(settings: StreamingSettings, weights: Weights, chunk_ms: int, metadata: Dict[str, str],
                    precision: str) -> Stages:
    enc = settings.encoder
    names, d, pred = STREAMING.nemotron.features, enc.d_model, settings.pred_hidden
    channel = [1, enc.layers, enc.left_context, d]
    time = [1, enc.layers, d, enc.conv_kernel - 1]
    state = [settings.pred_layers, 1, pred]
    core = build_encoder(enc, weights, lookahead_for(settings, chunk_ms))
    if precision == CONVERTER.int8Precision:
        # 0.6B parameters: 2.4 GB of float weights, 0.6 GB in int8.
        core = quantize_encoder(core, inplace=True)
    prediction = build_prediction(settings.vocab_size, pred, settings.pred_layers, weights)
    joint = build_joint(d, pred, settings.joint_hidden, settings.vocab_size + 1, settings.joint_out_index, weights)
    return Stages(
        models={STREAMING.nemotron.encoder: NemotronStreamingEncoder(core),
                STREAMING.nemotron.decoder: NemotronDecoder(prediction), STREAMING.nemotron.joint: NemotronJoint(joint)},
        descriptions={
            STREAMING.nemotron.encoder: Description(
                [f32(names.mel, 1, enc.mel_bands, FLEXIBLE), i32(names.melLength, 1), f32(names.cacheChannel, *channel),
                 f32(names.cacheTime, *time), i32(names.cacheLen, 1)],
                [f32(names.encoded, 1, d, FLEXIBLE), f32(names.cacheChannelOut, *channel),
                 f32(names.cacheTimeOut, *time), i32(names.cacheLenOut, 1)], encoder_metadata(metadata)),
            STREAMING.nemotron.decoder: Description(
                [i32(names.token, 1, 1), i32(names.tokenLength, 1), f32(names.hiddenIn, *state),
                 f32(names.cellIn, *state)],
                [f32(names.decoderOut, 1, pred, 1), f32(names.hiddenOut, *state), f32(names.cellOut, *state)],
                metadata),
            STREAMING.nemotron.joint: Description(
                [f32(names.encoder, 1, d, 1), f32(names.decoder, 1, pred, 1)],
                [f32(names.logits, 1, 1, 1, settings.vocab_size + 1)], metadata),
        })


def nemotron_metadata(settings: StreamingSettings, chunk_ms: int) -> str:
    """The geometry the English recognizer reads: a chunk of whole encoder frames, the
    pre-encode frames before it, and a stream's first chunk (one mel frame plus whole encoder
    frames but one, as the publisher's)."""
    enc, keys = settings.encoder, STREAMING.nemotron.metadataKeys
    chunk = chunk_ms // ENCODER_FRAME_MS * SUBSAMPLING
    return json.dumps({
        keys.sampleRate: SAMPLE_RATE, keys.melFeatures: enc.mel_bands, keys.chunkMelFrames: chunk,
        keys.firstChunkMelFrames: chunk - SUBSAMPLING + 1, keys.chunkMs: chunk_ms,
        keys.preEncodeCache: PRE_ENCODE_FRAMES, keys.totalMelFrames: chunk + PRE_ENCODE_FRAMES,
        keys.vocabSize: settings.vocab_size, keys.blankIdx: settings.vocab_size, keys.encoderDim: enc.d_model,
        keys.decoderHidden: settings.pred_hidden, keys.decoderLayers: settings.pred_layers,
        keys.cacheChannelShape: [1, enc.layers, enc.left_context, enc.d_model],
        keys.cacheTimeShape: [1, enc.layers, enc.d_model, enc.conv_kernel - 1],
    }, indent=2)


def build_stages(settings: StreamingSettings, weights: Weights, chunk_ms: int, metadata: Dict[str, str],
                 precision: str) -> Stages:
    if settings.family == EOU:
        return eou_stages(settings, weights, chunk_ms, metadata)
    return nemotron_stages(settings, weights, chunk_ms, metadata, precision)


def write_chunk_set(checkpoint: Checkpoint, settings: StreamingSettings, weights: Weights, chunk_ms: int,
                    models_dir: str, replace: bool, vocabulary: str, precision: str) -> str:
    lookahead = lookahead_for(settings, chunk_ms)
    metadata = {"source": os.path.basename(checkpoint.path), "chunk_ms": str(chunk_ms),
                "lookahead": str(lookahead)}
    stages = build_stages(settings, weights, chunk_ms, metadata, precision)
    target = os.path.join(models_dir, family_folder(settings.family), chunk_folder(chunk_ms))
    with staged_folder(target, replace) as staging:
        for name, model in stages.models.items():
            write_model(os.path.join(staging, name), model, stages.descriptions[name])
        if settings.family == EOU:
            write_text(os.path.join(staging, STREAMING.eou.vocabulary), vocabulary)
        else:
            write_text(os.path.join(staging, STREAMING.nemotron.tokenizer), vocabulary)
            write_text(os.path.join(staging, STREAMING.nemotron.metadata), nemotron_metadata(settings, chunk_ms))
    return target


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            chunk_ms: Optional[int] = None, default_dir: bool = False,
            precision: str = CONVERTER.int8Precision) -> str:
    """Writes the folder of `chunk_ms`, or of every chunk size the checkpoint was trained for,
    and returns the family's folder. `default_dir`: `models_dir` is the package's models
    folder, below which the end-of-utterance recognizer keeps its sets one folder deeper.
    `precision`: the English encoder's weights, int8 or float32."""
    os.makedirs(models_dir, exist_ok=True)
    checkpoint = read_checkpoint(checkpoint_path, scratch_dir=models_dir, kind=STREAMING_KIND)
    progress(0.1)
    weights = Weights(checkpoint.weights)
    settings = read_settings(checkpoint.config, weights)
    chunks: List[int] = [chunk_ms] if chunk_ms is not None else supported_chunks(settings)
    for ms in chunks:
        lookahead_for(settings, ms)  # every chunk is refused before any is written
    if not chunks:
        raise UnsupportedModel(f"the checkpoint was trained for none of the recognizer's chunks "
                               f"(encoder.att_context_size right contexts: {list(settings.encoder.lookaheads)})")
    vocabulary = _vocabulary(checkpoint, settings)
    if default_dir and settings.family == EOU:
        models_dir = os.path.join(models_dir, STREAMING.eou.folder)
    # A set is staged beside its folder, in the family's folder: what killed runs left there goes.
    staging.remove_stale(os.path.join(models_dir, family_folder(settings.family)))
    for ms in chunks:
        target = os.path.join(models_dir, family_folder(settings.family), chunk_folder(ms))
        if os.path.exists(target) and not replace:
            raise OutputError(f"{target} already exists; remove it or convert with --force")
    progress(0.2)
    for index, ms in enumerate(chunks):
        write_chunk_set(checkpoint, settings, weights, ms, models_dir, replace, vocabulary, precision)
        progress(0.2 + 0.8 * (index + 1) / len(chunks))
    return os.path.join(models_dir, family_folder(settings.family))
