"""The names, keys and prefixes the converter shares with the application's loaders. They are
written once, in contract.json beside this module; the C++ build makes a header of the same
file, so the two sides cannot drift apart."""
from __future__ import annotations

import json
import os
from types import SimpleNamespace


def _load() -> SimpleNamespace:
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "contract.json"), encoding="utf-8") as f:
        return json.load(f, object_hook=lambda members: SimpleNamespace(**members))


_CONTRACT = _load()
CONVERTER = _CONTRACT.converter
COMPILED_MODEL = _CONTRACT.compiledModel
PARAKEET = _CONTRACT.parakeet
WHISPER = _CONTRACT.whisper
CTC = _CONTRACT.ctc
SILERO_VAD = _CONTRACT.sileroVad
SORTFORMER = _CONTRACT.sortformer
CANARY = _CONTRACT.canary
STREAMING = _CONTRACT.streaming

DIARIZER = _CONTRACT.diarizer
CAMPPLUS = _CONTRACT.campplus
SYNTHESIS = _CONTRACT.synthesis
KOKORO = _CONTRACT.kokoro
STYLETTS2 = _CONTRACT.styletts2
FSMN_VAD = _CONTRACT.fsmnVad
PARAFORMER = _CONTRACT.paraformer
SENSE_VOICE = _CONTRACT.senseVoice
LSEEND = _CONTRACT.lseend
SUPERTONIC = _CONTRACT.supertonic
NEUTTS = _CONTRACT.neutts
LUXTTS = _CONTRACT.luxtts
