"""Which Whisper model a checkpoint holds, and the folder the application's catalogue gives it."""
from __future__ import annotations

from typing import Dict

from model_convert.contract import CONVERTER, WHISPER
from model_convert.errors import UnsupportedModel

ENGLISH_VOCAB = 51864
MULTILINGUAL_VOCAB = 51865
V3_VOCAB = 51866
AUDIO_POSITIONS = 1500
MIN_TEXT_POSITIONS = 224

_SIZES = {384: "tiny", 512: "base", 768: "small", 1024: "medium"}

PRECISIONS = (CONVERTER.float32Precision, CONVERTER.int8Precision)
# The catalogue's int8 folders, by the variant they are made from.
_INT8_FOLDERS = {"large-v3-v20240930_turbo": WHISPER.int8Folder}


def variant_name(dims: Dict[str, int]) -> str:
    """The variant as the folder names spell it ("base.en", "large-v3-v20240930_turbo").
    Refuses what the stages cannot run: another window length, too short a text context,
    or sizes no published model has."""
    if dims["n_audio_ctx"] != AUDIO_POSITIONS:
        raise UnsupportedModel(f"n_audio_ctx is {dims['n_audio_ctx']}; the 30 s window needs {AUDIO_POSITIONS}")
    if dims["n_text_ctx"] < MIN_TEXT_POSITIONS:
        raise UnsupportedModel(f"n_text_ctx is {dims['n_text_ctx']}; decoding needs at least {MIN_TEXT_POSITIONS}")
    if dims["n_audio_state"] != dims["n_text_state"]:
        raise UnsupportedModel(
            f"encoder width {dims['n_audio_state']} differs from decoder width {dims['n_text_state']}")
    width, vocab, mels = dims["n_audio_state"], dims["n_vocab"], dims["n_mels"]
    expected_mels = 128 if vocab == V3_VOCAB else 80
    if vocab in (ENGLISH_VOCAB, MULTILINGUAL_VOCAB, V3_VOCAB) and mels != expected_mels:
        raise UnsupportedModel(f"{mels} mel bands with a vocabulary of {vocab} (published models have {expected_mels})")
    if vocab == V3_VOCAB and width == 1280:
        # The turbo model is large-v3 with its decoder cut down to a few layers.
        return "large-v3-v20240930_turbo" if dims["n_text_layer"] < dims["n_audio_layer"] else "large-v3"
    if vocab == MULTILINGUAL_VOCAB and width == 1280:
        return "large-v2"
    if vocab in (ENGLISH_VOCAB, MULTILINGUAL_VOCAB) and width in _SIZES:
        return _SIZES[width] + (".en" if vocab == ENGLISH_VOCAB else "")
    raise UnsupportedModel(f"a Whisper model of width {width} with a vocabulary of {vocab} tokens")


def folder_name(variant: str, precision: str = CONVERTER.float32Precision) -> str:
    if precision == CONVERTER.int8Precision:
        if variant not in _INT8_FOLDERS:
            raise UnsupportedModel(f"the catalogue has no int8 form of Whisper {variant} "
                                   f"(only of {', '.join(_INT8_FOLDERS)})")
        return _INT8_FOLDERS[variant]
    return WHISPER.folderPrefix + variant
