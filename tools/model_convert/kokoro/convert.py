"""From a Kokoro checkpoint to the engine's folder of one variant: the seven stages with their
descriptions, the phoneme vocabulary, and the voices found beside the checkpoint in the
engine's raw form."""
from __future__ import annotations

import json
import os
import re
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, KOKORO
from model_convert.errors import NotACheckpoint
from model_convert.folder import FLEXIBLE, Description, Feature, disk_error, staged_folder, write_model, write_text
from model_convert.kokoro.checkpoint import KIND, STYLE, Geometry, read_checkpoint
from model_convert.kokoro.stages import build_stages, upsampling_widths
from model_convert.progress import Progress, silent
from model_convert.torch_file import load_data

NAMES = KOKORO.features
VARIANTS = (KOKORO.variants.english, KOKORO.variants.mandarin, KOKORO.variants.japanese)
# A voice pack: one 256-value style (timbre, then prosody) for each phoneme count up to 510.
VOICE_ROWS = 510
VOICE_NAME = re.compile(r"^[A-Za-z0-9_]+$")


def variant_folder(variant: str) -> str:
    return getattr(KOKORO.variantFolders, variant)


def descriptions(shape: Geometry, widths) -> Dict[str, Description]:
    f16, f32, i32 = COMPILED_MODEL.types.float16, COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32
    t = f = FLEXIBLE
    h, joined, bins = shape.hidden, shape.hidden + shape.style, shape.n_fft + 2
    ids, mask = Feature(NAMES.inputIds, i32, [1, t]), Feature(NAMES.attentionMask, i32, [1, t])
    style_s = Feature(NAMES.styleS, f16, [1, STYLE])
    return {
        KOKORO.albert: Description([ids, mask], [Feature(NAMES.bertDur, f32, [1, t, h])]),
        KOKORO.postAlbert: Description(
            [Feature(NAMES.bertDur, f16, [1, t, h]), ids, style_s, Feature(NAMES.speed, f16, [1]), mask],
            [Feature(NAMES.duration, f32, [1, t]), Feature(NAMES.d, f32, [1, t, joined]),
             Feature(NAMES.tEn, f32, [1, h, t])]),
        KOKORO.alignment: Description(
            [Feature(NAMES.predDur, i32, [1, t]), Feature(NAMES.d, f16, [1, t, joined]),
             Feature(NAMES.tEn, f16, [1, h, t])],
            [Feature(NAMES.en, f32, [1, joined, f]), Feature(NAMES.asr, f32, [1, h, f])]),
        KOKORO.prosody: Description([Feature(NAMES.en, f16, [1, joined, f]), style_s],
                                    [Feature(NAMES.f0, f32, [1, f]), Feature(NAMES.n, f32, [1, f])]),
        KOKORO.noise: Description(
            [Feature(NAMES.f0Curve, f32, [1, f]), Feature(NAMES.styleTimbre, f32, [1, STYLE])],
            [Feature(NAMES.xSource0, f32, [1, widths[1], f]), Feature(NAMES.xSource1, f32, [1, widths[2], f])]),
        KOKORO.vocoder: Description(
            [Feature(NAMES.asr, f16, [1, h, f]), Feature(NAMES.f0Curve, f16, [1, f]), Feature(NAMES.nPred, f16, [1, f]),
             Feature(NAMES.xSource0, f16, [1, widths[1], f]), Feature(NAMES.xSource1, f16, [1, widths[2], f]),
             Feature(NAMES.styleTimbre, f16, [1, STYLE])],
            [Feature(NAMES.xPre, f32, [1, bins, f])]),
        KOKORO.tail: Description([Feature(NAMES.xPre, f32, [1, bins, f])], [Feature(NAMES.audio, f32, [1, f])]),
    }


def voice_files(checkpoint_path: str) -> Dict[str, str]:
    """The publisher's voices beside the checkpoint ("voices/<name>.pt"), by name."""
    folder = os.path.join(os.path.dirname(os.path.abspath(checkpoint_path)), KOKORO.checkpointVoices)
    if not os.path.isdir(folder):
        return {}
    found = {}
    for entry in sorted(os.listdir(folder)):
        name, extension = os.path.splitext(entry)
        if extension == ".pt" and VOICE_NAME.match(name):
            found[name] = os.path.join(folder, entry)
    return found


def voice_bytes(path: str) -> bytes:
    """One voice as the engine reads it: 510 × 256 little-endian float32 values, row-major."""
    data = load_data(path, path, "a Kokoro voice (.pt of one tensor [510, 1, 256])")
    if not isinstance(data, torch.Tensor) or not data.is_floating_point() or \
            data.numel() != VOICE_ROWS * 2 * STYLE or data.shape[0] != VOICE_ROWS:
        raise NotACheckpoint(path, "it is not one style tensor of 510 rows of 256 values",
                             "a Kokoro voice (.pt of one tensor [510, 1, 256])")
    return data.reshape(VOICE_ROWS, 2 * STYLE).to(torch.float32).contiguous().numpy().astype("<f4").tobytes()


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent,
            variant: str = KOKORO.variants.english) -> str:
    """Writes models_dir/<the variant's folder> and returns it."""
    if variant not in VARIANTS:
        raise ValueError(f"variant {variant!r}")
    if not os.path.isfile(checkpoint_path):
        raise NotACheckpoint(checkpoint_path, "no such file", KIND)
    checkpoint = read_checkpoint(checkpoint_path)
    voices = {name: voice_bytes(path) for name, path in voice_files(checkpoint_path).items()}
    progress(0.2)
    stages = build_stages(checkpoint.weights, checkpoint.geometry)
    widths = upsampling_widths(checkpoint.weights, len(checkpoint.geometry.upsample_rates))
    described = descriptions(checkpoint.geometry, widths)
    progress(0.4)
    target = os.path.join(models_dir, variant_folder(variant))
    voices_folder = "" if variant == KOKORO.variants.english else KOKORO.voicesFolder
    with staged_folder(target, replace) as staging:
        for index, (name, stage) in enumerate(stages.items()):
            write_model(os.path.join(staging, name), stage, described[name])
            progress(0.4 + 0.5 * (index + 1) / len(stages))
        write_text(os.path.join(staging, KOKORO.vocabulary), json.dumps(checkpoint.vocab, ensure_ascii=False))
        for name, data in voices.items():
            path = os.path.join(staging, voices_folder, name + KOKORO.voiceSuffix)
            try:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(data)
            except OSError as failure:
                raise disk_error(failure, path) from None
    progress(1.0)
    return target
