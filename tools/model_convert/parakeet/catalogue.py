"""Folder and file names of a model set, as the application's catalogue names them."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Dict

from model_convert.contract import CONVERTER, PARAKEET
from model_convert.errors import UnsupportedModel


@dataclass(frozen=True)
class SetLayout:
    version: str
    folder: str
    vocab_size: int
    preprocessor: str = PARAKEET.preprocessor
    encoder: str = PARAKEET.encoder
    decoder: str = PARAKEET.decoder
    joint: str = PARAKEET.joint
    vocabulary: str = PARAKEET.vocabulary


LAYOUTS: Dict[str, SetLayout] = {
    PARAKEET.v2Version: SetLayout(version=PARAKEET.v2Version, folder=PARAKEET.v2Folder, vocab_size=1024),
    PARAKEET.v3Version: SetLayout(version=PARAKEET.v3Version, folder=PARAKEET.v3Folder, vocab_size=8192,
                                  joint=PARAKEET.jointV3),
}


def folder_for(layout: SetLayout, precision: str) -> str:
    """The set's folder: a float32 set has one of its own, so that it can be installed beside
    the int8 set, whose folder keeps the catalogue's name."""
    return layout.folder + (PARAKEET.float32FolderSuffix if precision == CONVERTER.float32Precision else "")


def layout_for(version: str | None, vocab_size: int) -> SetLayout:
    """The version given, else the one whose vocabulary size the checkpoint has; the
    recognizer's blank id is fixed per version, so the two must agree."""
    if version is None:
        matches = [layout for layout in LAYOUTS.values() if layout.vocab_size == vocab_size]
        if not matches:
            raise UnsupportedModel(
                f"a vocabulary of {vocab_size} tokens matches no supported version "
                f"(v2: 1024, v3: 8192)")
        return matches[0]
    if version not in LAYOUTS:
        raise UnsupportedModel(f"version {version!r} (supported: {', '.join(LAYOUTS)})")
    layout = LAYOUTS[version]
    if layout.vocab_size != vocab_size:
        raise UnsupportedModel(
            f"version {version} needs a vocabulary of {layout.vocab_size} tokens; the checkpoint has {vocab_size}")
    return layout
