"""From a Parakeet CTC checkpoint (the CTC half of a hybrid TDT-CTC model, or a pure CTC
model) to a CTC keyword set: MelSpectrogram and AudioEncoder compiled models over one fixed
window, vocab.json and tokenizer.json. See README.md for what is known and what is assumed of
these checkpoints."""
from __future__ import annotations

import os

from model_convert.archive_tokenizer import read_pieces
from model_convert.contract import COMPILED_MODEL, CONVERTER, CTC, PARAKEET
from model_convert.ctc.head import CtcLogits, find_head
from model_convert.ctc.networks import AudioEncoder, MelSpectrogram
from model_convert.ctc.tokenizer_files import tokenizer_json, vocabulary_json
from model_convert.folder import Description, Feature, staged_folder, write_model, write_text
from model_convert.errors import PARAKEET_KIND
from model_convert.nemo.archive import Checkpoint, read_checkpoint
from model_convert.nemo.config import read_encoder as read_encoder_settings
from model_convert.nemo.config import read_front_end as read_front_end_settings
from model_convert.nemo.fastconformer import build_encoder, quantize_encoder
from model_convert.nemo.frontend import build_preprocessor
from model_convert.progress import Progress, silent
from model_convert.weights import Weights

# The keyword spotter always runs the models on one 15 s window.
WINDOW_SAMPLES = 240000
PRECISIONS = (CONVERTER.int8Precision, CONVERTER.float32Precision)
# A hybrid keeps its transducer's prediction network beside the CTC head.
_TRANSDUCER_KEY = "decoder.prediction.embed.weight"


def folder_for(weights: Weights) -> str:
    """The hybrid 110M model's folder when the checkpoint also holds a transducer, the pure
    0.6B model's otherwise."""
    return CTC.folder110m if weights.has(_TRANSDUCER_KEY) else CTC.folder06b


def convert(checkpoint_path: str, models_dir: str, replace: bool = False, progress: Progress = silent, *,
            precision: str = CONVERTER.int8Precision) -> str:
    """Writes the set into models_dir/<its folder> and returns that folder; `precision` is the
    encoder's."""
    if precision not in PRECISIONS:
        raise ValueError(f"encoder precision {precision!r}")
    os.makedirs(models_dir, exist_ok=True)
    checkpoint = read_checkpoint(checkpoint_path, scratch_dir=models_dir, kind=PARAKEET_KIND)
    progress(0.1)
    return write_set(checkpoint, models_dir, replace, progress, precision=precision)


def write_set(checkpoint: Checkpoint, models_dir: str, replace: bool = False, progress: Progress = silent, *,
              precision: str = CONVERTER.int8Precision) -> str:
    weights = Weights(checkpoint.weights)
    front_end = read_front_end_settings(checkpoint.config, weights)
    encoder_settings = read_encoder_settings(checkpoint.config, weights, front_end.mel_bands)
    pieces = read_pieces(checkpoint.tokenizer_model)
    head = find_head(weights, encoder_settings.d_model, len(pieces))
    progress(0.2)
    mel = MelSpectrogram(build_preprocessor(front_end, weights, PARAKEET.frontEnd.zeroPadded)).eval()
    encoder = build_encoder(encoder_settings, weights)
    if precision == CONVERTER.int8Precision:
        encoder = quantize_encoder(encoder, inplace=True)
    audio_encoder = AudioEncoder(encoder, CtcLogits(head, encoder_settings.d_model, weights)).eval()
    progress(0.5)

    names = CTC.features
    f32 = COMPILED_MODEL.types.float32
    i32 = COMPILED_MODEL.types.int32
    frames = WINDOW_SAMPLES // front_end.hop_length + 1
    metadata = {"source": os.path.basename(checkpoint.path), "encoder_precision": precision,
                "ctc_head": head.weight_key}
    mel_description = Description(
        [Feature(names.audio, f32, [1, WINDOW_SAMPLES]), Feature(names.audioLength, i32, [1])],
        [Feature(names.mel, f32, [1, front_end.mel_bands, frames]), Feature(names.melLength, i32, [1])], metadata)
    encoder_description = Description(
        [Feature(names.mel, f32, [1, front_end.mel_bands, frames]), Feature(names.melLength, i32, [1])],
        [Feature(names.rawLogits, f32, [1, -1, head.classes])], metadata)
    target = os.path.join(models_dir, folder_for(weights))
    with staged_folder(target, replace) as staging:
        write_model(os.path.join(staging, CTC.melSpectrogram), mel, mel_description)
        progress(0.6)
        write_model(os.path.join(staging, CTC.audioEncoder), audio_encoder, encoder_description)
        progress(0.9)
        write_text(os.path.join(staging, CTC.vocabulary), vocabulary_json(pieces))
        write_text(os.path.join(staging, CTC.tokenizer), tokenizer_json(pieces))
    progress(1.0)
    return target
