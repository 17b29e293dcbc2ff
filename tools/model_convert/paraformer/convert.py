"""From the published Paraformer folder (model.pt, config.yaml, am.mvn, tokens.json) to our
"paraformer-large-zh" folder: the preprocessor, the encoder and decoder in float and with int8
linear layers, the CIF weight predictor and vocab.json."""
from __future__ import annotations

import json
import os
from typing import Dict

import torch

from model_convert.contract import COMPILED_MODEL, PARAFORMER
from model_convert.errors import UnsupportedModel
from model_convert.folder import FLEXIBLE, Description, Feature, staged_folder, write_model, write_text
from model_convert.funasr.recognizer import FEATURES, check_input_width, int8, read_folder, write_preprocessor
from model_convert.funasr.sanm import read_heads
from model_convert.paraformer.network import CifAlphas, Decoder, Encoder, check_config, predictor_orders
from model_convert.paraformer.vocabulary import TOKENS, read_tokens
from model_convert.progress import Progress, silent

KIND = "a Paraformer folder (model.pt, config.yaml, am.mvn and tokens.json)"
NAMES = PARAFORMER.features
# The decoder's fixed slots, as the recognizer fills them.
DECODER_FRAMES, DECODER_TOKENS = 512, 128


class EncoderStage(torch.nn.Module):
    def __init__(self, encoder: torch.nn.Module) -> None:
        super().__init__()
        self.encoder = encoder
        self.speech, self.lengths, self.output = NAMES.speech, NAMES.speechLengths, NAMES.encoderOutput

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.output: self.encoder(inputs[self.speech].to(torch.float32), inputs[self.lengths])}


class CifStage(torch.nn.Module):
    def __init__(self, alphas: CifAlphas) -> None:
        super().__init__()
        self.alphas = alphas
        self.input, self.output = NAMES.encoderOutput, NAMES.alphas

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.output: self.alphas(inputs[self.input].to(torch.float32))}


class DecoderStage(torch.nn.Module):
    def __init__(self, decoder: torch.nn.Module) -> None:
        super().__init__()
        self.decoder = decoder
        self.encoded, self.length = NAMES.encoder, NAMES.encoderLength
        self.acoustic, self.count, self.logits = NAMES.acoustic, NAMES.tokenCount, NAMES.logits

    def forward(self, inputs: Dict[str, torch.Tensor]) -> Dict[str, torch.Tensor]:
        return {self.logits: self.decoder(inputs[self.acoustic].to(torch.float32), inputs[self.count],
                                          inputs[self.encoded].to(torch.float32), inputs[self.length])}


def convert(folder: str, models_dir: str, replace: bool = False, progress: Progress = silent) -> str:
    """Writes models_dir/<the Paraformer folder> and returns it."""
    read = read_folder(folder, (TOKENS,), KIND, check_config, ("encoder_conf", "decoder_conf"),
                       ("encoder.", "predictor.", "decoder."))
    config, weights, width = read.config, read.weights, read.width
    encoder = Encoder(weights, read_heads(config, "encoder_conf", width)).eval()
    check_input_width(encoder.encoder.input_width)
    alphas = CifAlphas(weights, *predictor_orders(config)).eval()
    decoder = Decoder(weights, read_heads(config, "decoder_conf", width)).eval()
    if decoder.after_norm.normalized_shape[0] != width:
        raise UnsupportedModel(f"the decoder is {decoder.after_norm.normalized_shape[0]} wide; the encoder rows it "
                               f"reads are {width}")
    vocabulary = read_tokens(folder, decoder.output.out_features, KIND)
    progress(0.3)
    f32, i32 = COMPILED_MODEL.types.float32, COMPILED_MODEL.types.int32
    metadata = {"source": os.path.basename(os.path.normpath(folder))}
    encoder_io = Description([Feature(NAMES.speech, f32, [1, FLEXIBLE, FEATURES]), Feature(NAMES.speechLengths, i32, [1])],
                             [Feature(NAMES.encoderOutput, f32, [1, FLEXIBLE, width])], metadata)
    decoder_io = Description([Feature(NAMES.encoder, f32, [1, DECODER_FRAMES, width]), Feature(NAMES.encoderLength, i32, [1]),
                              Feature(NAMES.acoustic, f32, [1, DECODER_TOKENS, width]), Feature(NAMES.tokenCount, i32, [1])],
                             [Feature(NAMES.logits, f32, [1, DECODER_TOKENS, decoder.output.out_features])], metadata)
    target = os.path.join(models_dir, PARAFORMER.folder)
    with staged_folder(target, replace) as staging:
        write_preprocessor(os.path.join(staging, PARAFORMER.preprocessor), read, NAMES.waveform, NAMES.features,
                           metadata)
        write_model(os.path.join(staging, PARAFORMER.encoder), EncoderStage(encoder).eval(), encoder_io)
        progress(0.45)
        write_model(os.path.join(staging, PARAFORMER.encoderInt8), EncoderStage(int8(encoder)).eval(), encoder_io)
        progress(0.6)
        write_model(os.path.join(staging, PARAFORMER.cifAlphas), CifStage(alphas).eval(),
                    Description([Feature(NAMES.encoderOutput, f32, [1, FLEXIBLE, width])],
                                [Feature(NAMES.alphas, f32, [1, FLEXIBLE])], metadata))
        write_model(os.path.join(staging, PARAFORMER.decoder), DecoderStage(decoder).eval(), decoder_io)
        progress(0.8)
        write_model(os.path.join(staging, PARAFORMER.decoderInt8), DecoderStage(int8(decoder)).eval(), decoder_io)
        write_text(os.path.join(staging, PARAFORMER.vocabulary), json.dumps(vocabulary, ensure_ascii=False))
    progress(1.0)
    return target

