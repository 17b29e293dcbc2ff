"""From a Sortformer checkpoint (the streaming diarizer's v2 or v2.1 release, .nemo) to the
folders the diarizers load: <models>/sortformer/v3/fp16/<preset model>.mlmodelc for each
streaming preset of the release, and for v2.1 the offline diarizer's model beside them. All
of them hold the same network (see network.py), saved once and linked into the others."""
from __future__ import annotations

import os
import re
from typing import Any, Dict, Optional

from model_convert.contract import COMPILED_MODEL, SORTFORMER
from model_convert.errors import OutputError, UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, share_model, staged_folder, write_model
from model_convert.nemo.archive import Checkpoint, read_checkpoint
from model_convert.progress import Progress, silent
from model_convert.sortformer.config import read_settings
from model_convert.sortformer.network import build_network
from model_convert.sortformer.presets import (EMBEDDING, MEL_BANDS, OFFLINE_MEL_FRAMES, OFFLINE_MODELS, PRESETS,
                                              SPEAKERS, SUBSAMPLING, Preset)
from model_convert.weights import Weights

SORTFORMER_KIND = "a Sortformer diarizer checkpoint (.nemo archive)"
TARGET_CLASS = "SortformerEncLabelModel"
VERSIONS = tuple(PRESETS)
# The releases' file names end in their version: "diar_streaming_sortformer_4spk-v2.1.nemo".
_VERSION_IN_NAME = re.compile(r"-(v2(?:\.1)?)(?:\.nemo)?$", re.IGNORECASE)


def recognises_config(config: Dict[str, Any]) -> bool:
    """The archive's YAML names the publisher's diarizer class; a config without a class name
    is one when it has the diarizer's own section."""
    target = config.get("target")
    if isinstance(target, str) and target:
        return target.rsplit(".", 1)[-1] == TARGET_CLASS
    return isinstance(config.get("sortformer_modules"), dict)


def version_of(checkpoint_path: str, version: Optional[str]) -> str:
    """The version given, else the one the release's file name ends in. The two releases
    share one layout, so nothing inside the file tells them apart."""
    if version is not None:
        if version not in VERSIONS:
            raise UnsupportedModel(f"Sortformer version {version!r} (supported: {', '.join(VERSIONS)})")
        return version
    named = _VERSION_IN_NAME.search(os.path.basename(checkpoint_path))
    if named is None:
        raise UnsupportedModel(f"cannot tell the Sortformer release from the name {os.path.basename(checkpoint_path)}; "
                               f"name it with --version {' or '.join(VERSIONS)}")
    return named.group(1).lower()


def _f32(name: str, *shape: int) -> Feature:
    return Feature(name, COMPILED_MODEL.types.float32, shape)


def _i32(name: str, *shape: int) -> Feature:
    return Feature(name, COMPILED_MODEL.types.int32, shape)


def streaming_description(preset: Preset, metadata: Dict[str, str]) -> Description:
    names, keys = SORTFORMER.features, SORTFORMER.metadata
    geometry = {keys.chunkLen: preset.chunk_len, keys.chunkLeftContext: preset.left_context,
                keys.chunkRightContext: preset.right_context, keys.fifoLen: preset.fifo_len,
                keys.spkcacheLen: preset.spkcache_len}
    return Description(
        [_f32(names.chunk, 1, preset.chunk_mel_frames, MEL_BANDS), _i32(names.chunkLengths, 1),
         _f32(names.spkcache, 1, preset.spkcache_len, EMBEDDING), _i32(names.spkcacheLengths, 1),
         _f32(names.fifo, 1, preset.fifo_len, EMBEDDING), _i32(names.fifoLengths, 1)],
        [_f32(names.speakerPredsOut, 1, FLEXIBLE, SPEAKERS), _f32(names.chunkEmbeddingsOut, 1, FLEXIBLE, EMBEDDING),
         _i32(names.chunkEmbeddingLengthsOut, 1)],
        {**metadata, **{key: str(value) for key, value in geometry.items()}})


def offline_description(metadata: Dict[str, str]) -> Description:
    names = SORTFORMER.features
    return Description([_f32(names.mel, 1, MEL_BANDS, OFFLINE_MEL_FRAMES), _i32(names.melLength, 1)],
                       [_f32(names.speakerPreds, 1, OFFLINE_MEL_FRAMES // SUBSAMPLING, SPEAKERS)], metadata)


def models_folder(models_dir: str) -> str:
    return os.path.join(models_dir, SORTFORMER.folder, *SORTFORMER.fp16Folder.split("/"))


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            version: Optional[str] = None) -> str:
    """Writes the release's folders into models_dir/sortformer/v3/fp16 and returns that folder.
    `version` ("v2" or "v2.1") is read from the file's name when not given."""
    if version is not None:
        version_of(checkpoint_path, version)  # an unknown one is refused before any work
    os.makedirs(models_dir, exist_ok=True)
    checkpoint = read_checkpoint(checkpoint_path, scratch_dir=models_dir, kind=SORTFORMER_KIND, tokenizer=False)
    progress(0.2)
    return write_folders(checkpoint, models_dir, replace, progress, version=version)


def write_folders(checkpoint: Checkpoint, models_dir: str, replace: bool = False, progress: Progress = silent, *,
                  version: Optional[str] = None) -> str:
    """The folders of a checkpoint already read, written as `convert` writes them."""
    weights = Weights(checkpoint.weights)
    settings = read_settings(checkpoint.config, weights)
    version = version_of(checkpoint.path, version)
    presets = PRESETS[version]
    offline = OFFLINE_MODELS.get(version)
    longest = max([preset.longest_sequence for preset in presets] + [OFFLINE_MEL_FRAMES // SUBSAMPLING])
    network = build_network(settings, weights, longest)
    progress(0.4)
    metadata = {"source": os.path.basename(checkpoint.path), "version": version}
    folders = [(preset.model, streaming_description(preset, metadata)) for preset in presets]
    if offline is not None:
        folders.append((offline, offline_description(metadata)))
    parent = models_folder(models_dir)
    targets = [os.path.join(parent, model + COMPILED_MODEL.suffix) for model, _ in folders]
    existing = [target for target in targets if os.path.exists(target)]
    if existing and not replace:  # refused before any folder is written
        raise OutputError(f"{existing[0]} already exists; remove it or convert with --force")
    written: Optional[str] = None
    for index, (target, (_, description)) in enumerate(zip(targets, folders)):
        # Staged in the models folder itself, where the next run sweeps what a killed one left.
        with staged_folder(target, replace, staging_dir=models_dir) as staging:
            if written is None:
                write_model(staging, network, description)
            else:
                share_model(written, staging, description)
        written = target
        progress(0.4 + 0.6 * (index + 1) / len(folders))
    return parent
