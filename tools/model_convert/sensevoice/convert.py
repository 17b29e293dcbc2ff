"""From the published SenseVoice Small folder (model.pt, config.yaml, am.mvn and the
SentencePiece model) to our "sensevoice-small" folder: the preprocessor, the encoder in each
precision our recognizer loads (the plain and the fp32 one both float32, the int8 one with
int8 linear layers) and vocab.json."""
from __future__ import annotations

import json
import os
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, SENSE_VOICE
from model_convert.folder import FLEXIBLE, Description, Feature, share_model, staged_folder, write_model, write_text
from model_convert.funasr.recognizer import FEATURES, check_input_width, int8, read_folder, write_preprocessor
from model_convert.funasr.sanm import read_heads
from model_convert.progress import Progress, silent
from model_convert.sensevoice.network import SenseVoice, check_config
from model_convert.sensevoice.vocabulary import BPE_MODEL, read_pieces

KIND = f"a SenseVoice folder (model.pt, config.yaml, am.mvn and {BPE_MODEL})"
NAMES = SENSE_VOICE.features


class EncoderStage(torch.nn.Module):
    def __init__(self, network: torch.nn.Module) -> None:
        super().__init__()
        self.network = network
        self.speech, self.lengths = NAMES.speech, NAMES.speechLengths
        self.language, self.textnorm, self.logits = NAMES.language, NAMES.textNorm, NAMES.ctcLogits

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.logits: self.network(inputs[self.speech].to(torch.float32), inputs[self.lengths],
                                          inputs[self.language], inputs[self.textnorm])}


def convert(folder: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the SenseVoice folder> and returns it."""
    read = read_folder(folder, (BPE_MODEL,), KIND, check_config, ("encoder_conf",), ("encoder.", "ctc.", "embed."))
    network = SenseVoice(read.weights, read_heads(read.config, "encoder_conf", read.width)).eval()
    check_input_width(network.encoder.input_width)
    vocabulary = network.ctc.out_features
    pieces = read_pieces(folder, vocabulary, KIND)
    progress(0.3)
    f32, i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32
    metadata = {"source": os.path.basename(os.path.normpath(folder))}
    encoder_io = Description([Feature(NAMES.speech, f32, [1, FLEXIBLE, FEATURES]), Feature(NAMES.speechLengths, i32, [1]),
                              Feature(NAMES.language, i32, [1]), Feature(NAMES.textNorm, i32, [1])],
                             [Feature(NAMES.ctcLogits, f32, [1, FLEXIBLE, vocabulary])], metadata)
    target = os.path.join(models_dir, SENSE_VOICE.folder)
    with staged_folder(target, replace) as staging:
        write_preprocessor(os.path.join(staging, SENSE_VOICE.preprocessor), read, NAMES.waveform, NAMES.features,
                           metadata)
        write_model(os.path.join(staging, SENSE_VOICE.encoderFp32), EncoderStage(network).eval(), encoder_io)
        # The plain name stands for half precision elsewhere; on this computer it is float32,
        # the same model as fp32.
        share_model(os.path.join(staging, SENSE_VOICE.encoderFp32), os.path.join(staging, SENSE_VOICE.encoder))
        progress(0.6)
        write_model(os.path.join(staging, SENSE_VOICE.encoderInt8), EncoderStage(int8(network)).eval(), encoder_io)
        write_text(os.path.join(staging, SENSE_VOICE.vocabulary), json.dumps(pieces, ensure_ascii=False))
    progress(1.0)
    return target
