"""From a StyleTTS2 checkpoint to the engine's "styletts2" folder: the eight stages with their
descriptions, and the BERT and sampler folders of the 64-, 128- and 256-token buckets, which
hold the same models (their token axis is flexible)."""
from __future__ import annotations

import os
import shutil
from typing import Dict

from model_convert.contract import COMPILED_MODEL, STYLETTS2
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, disk_error, staged_folder, write_model
from model_convert.progress import Progress, silent
from model_convert.styletts2.checkpoint import KIND, STYLE, VOCODER_CHANNELS, Geometry, read_checkpoint
from model_convert.styletts2.stages import build_stages

NAMES = STYLETTS2.features
NOISE_STEPS = 4
MELS = 80


def descriptions(shape: Geometry, metadata: Dict[str, str]) -> Dict[str, Description]:
    f32, i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32
    n = f = FLEXIBLE
    h, e, joined = shape.hidden, shape.albert.hidden, shape.hidden + shape.style
    styles = 2 * STYLE
    style = lambda name: Feature(name, f32, [1, STYLE])
    mask = Feature(NAMES.textMask, f32, [1, n])
    return {
        STYLETTS2.textEncoder: Description(
            [Feature(NAMES.tokens, i32, [1, n]), Feature(NAMES.inputLengths, i32, [1]), mask],
            [Feature(NAMES.tEn, f32, [1, h, n])], metadata),
        STYLETTS2.bert: Description(
            [Feature(NAMES.inputIds, i32, [1, n]), Feature(NAMES.attentionMask, i32, [1, n])],
            [Feature(NAMES.bertDur, f32, [1, n, e]), Feature(NAMES.dEn, f32, [1, h, n])], metadata),
        STYLETTS2.refEncoder: Description([Feature(NAMES.mel, f32, [1, 1, MELS, f])],
                                          [Feature(NAMES.refS, f32, [1, styles])], metadata),
        STYLETTS2.sampler: Description(
            [Feature(NAMES.noiseInit, f32, [1, 1, styles]), Feature(NAMES.noisesAux, f32, [NOISE_STEPS, 1, 1, styles]),
             Feature(NAMES.embedding, f32, [1, n, e]), Feature(NAMES.features, f32, [1, styles])],
            [Feature(NAMES.sPred, f32, [1, styles])], metadata),
        STYLETTS2.durationPredictor: Description(
            [Feature(NAMES.dEn, f32, [1, h, n]), style(NAMES.s), mask],
            [Feature(NAMES.d, f32, [1, n, joined]), Feature(NAMES.logits, f32, [1, n, shape.bins])], metadata),
        STYLETTS2.f0nHarSource: Description(
            [Feature(NAMES.en, f32, [1, joined, f]), style(NAMES.s)],
            [Feature(NAMES.f0Pred, f32, [1, f]), Feature(NAMES.nPred, f32, [1, f]),
             Feature(NAMES.sourceHar, f32, [1, 1, f])], metadata),
        STYLETTS2.decoderPre: Description(
            [Feature(NAMES.asr, f32, [1, h, f]), Feature(NAMES.f0Pred, f32, [1, f]), Feature(NAMES.nPred, f32, [1, f]),
             style(NAMES.ref)],
            [Feature(NAMES.xPre, f32, [1, VOCODER_CHANNELS, f])], metadata),
        STYLETTS2.decoderUpsample: Description(
            [Feature(NAMES.xPre, f32, [1, VOCODER_CHANNELS, f]), style(NAMES.ref), Feature(NAMES.harSource, f32, [1, 1, f])],
            [Feature(NAMES.waveform, f32, [1, f])], metadata),
    }


def _same_model(source: str, target: str) -> None:
    """target becomes a folder holding the files of source: hard links where the file system
    has them, copies where not."""
    try:
        os.makedirs(target)
        for name in os.listdir(source):
            try:
                os.link(os.path.join(source, name), os.path.join(target, name))
            except OSError:
                shutil.copyfile(os.path.join(source, name), os.path.join(target, name))
    except OSError as failure:
        raise disk_error(failure, target) from None


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/styletts2 and returns it."""
    if not os.path.isfile(checkpoint_path):
        raise NotACheckpoint(checkpoint_path, "no such file", KIND)
    checkpoint = read_checkpoint(checkpoint_path)
    progress(0.2)
    stages = build_stages(checkpoint.weights, checkpoint.geometry)
    if stages[STYLETTS2.decoderPre].front.width != VOCODER_CHANNELS:
        raise UnsupportedModel(f"the decoder gives {stages[STYLETTS2.decoderPre].front.width} channels; the engine "
                               f"passes {VOCODER_CHANNELS} to the vocoder")
    described = descriptions(checkpoint.geometry, {"source": os.path.basename(checkpoint_path),
                                                   "sigma_data": repr(checkpoint.geometry.sigma_data)})
    progress(0.4)
    target = os.path.join(models_dir, STYLETTS2.folder)
    with staged_folder(target, replace) as staging:
        for index, (name, stage) in enumerate(stages.items()):
            write_model(os.path.join(staging, name), stage, described[name])
            progress(0.4 + 0.5 * (index + 1) / len(stages))
        for bucket in STYLETTS2.bertBuckets:
            _same_model(os.path.join(staging, STYLETTS2.bert), os.path.join(staging, bucket))
        for bucket in STYLETTS2.samplerBuckets:
            _same_model(os.path.join(staging, STYLETTS2.sampler), os.path.join(staging, bucket))
    progress(1.0)
    return target
