"""From the published speaker-diarization pipeline folder to our diarizer folder: the offline
diarizer's Segmentation, FBank, Embedding and PldaRho models with plda-parameters.json, and
the online diarizer's segmentation and embedding models, all from the same weights."""
from __future__ import annotations

import os
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, DIARIZER
from model_convert.diarizer import checkpoint, embedding, plda, segmentation
from model_convert.diarizer.stages import (NAMES, EmbeddingStage, FbankStage, OnlineEmbeddingStage,
                                           PldaRhoStage, SegmentationStage)
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model, write_text
from model_convert.kaldi_fbank import frame_count
from model_convert.progress import Progress, silent

WINDOW = segmentation.WINDOW_SAMPLES
FRAMES = segmentation.FRAMES
F32 = COMPILED_MODEL.types.float32


def _write(folder: str, name: str, module: torch.nn.Module, inputs: Dict[str, list], outputs: Dict[str, list],
           source: str) -> None:
    description = Description([Feature(n, F32, s) for n, s in inputs.items()],
                              [Feature(n, F32, s) for n, s in outputs.items()], {"source": source})
    write_model(os.path.join(folder, name), module.eval(), description)


def convert(folder: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the diarizer folder> and returns it."""
    pipeline = checkpoint.read(folder)
    seg_shape = segmentation.read_shape(pipeline.segmentation, pipeline.hyper_parameters)
    segmenter = segmentation.Segmentation(pipeline.segmentation, seg_shape)
    resnet = embedding.ResNetEmbedding(pipeline.embedding, embedding.read_shape(pipeline.embedding))
    published_plda = plda.read(pipeline.transform, pipeline.plda)
    projection = plda.PldaRho(published_plda)
    progress(0.2)
    source = os.path.basename(os.path.normpath(folder))
    fbank_frames = frame_count(WINDOW)
    offline, online = DIARIZER.offline, DIARIZER.online
    target = os.path.join(models_dir, DIARIZER.folder)
    with staged_folder(target, replace) as staging:
        _write(staging, offline.segmentation, SegmentationStage(segmenter), {NAMES.audio: [FLEXIBLE, 1, WINDOW]},
               {NAMES.segments: [FLEXIBLE, FRAMES, segmentation.CLASSES]}, source)
        progress(0.35)
        _write(staging, offline.fbank, FbankStage(), {NAMES.audio: [1, 1, WINDOW]},
               {NAMES.fbank: [1, embedding.MEL_BINS, fbank_frames]}, source)
        # One window's features with a weights row per local speaker: the network runs once
        # for the window and only the pooling once per speaker.
        _write(staging, offline.embedding, EmbeddingStage(resnet),
               {NAMES.fbank: [1, embedding.MEL_BINS, FLEXIBLE], NAMES.weights: [FLEXIBLE, FRAMES]},
               {NAMES.embedding: [FLEXIBLE, embedding.EMBEDDING]}, source)
        progress(0.55)
        _write(staging, offline.pldaRho, PldaRhoStage(projection), {NAMES.embeddings: [FLEXIBLE, plda.EMBEDDING]},
               {NAMES.rho: [FLEXIBLE, plda.RHO]}, source)
        write_text(os.path.join(staging, DIARIZER.pldaParameters.file), plda.parameters_json(published_plda.psi))
        progress(0.7)
        _write(staging, online.segmentation, SegmentationStage(segmenter), {NAMES.audio: [1, 1, WINDOW]},
               {NAMES.segments: [1, FRAMES, segmentation.CLASSES]}, source)
        _write(staging, online.embedding, OnlineEmbeddingStage(resnet),
               {NAMES.waveform: [FLEXIBLE, WINDOW], NAMES.mask: [FLEXIBLE, FRAMES]},
               {NAMES.embedding: [FLEXIBLE, embedding.EMBEDDING]}, source)
    progress(1.0)
    return target
