"""Writes the Paraformer-large and SenseVoice-Small model folders at their published shapes with
random weights: the converter's test stand-ins write each checkpoint in its publisher's layout
(tests/tools/synthetic_funasr.py) and the converter turns it into the folder the recognizer
loads, FOLDER/<the family's folder>. With --onnx, the same weights also go to ONNX for timing
under ONNX Runtime (bench/parakeet/onnx_reference/run_encoder.py), one folder each under
ONNX_FOLDER: the converter's own torch stages traced on the features of WAV, with the form
run_encoder.py reads (encoder.onnx, mel.bin, mel.json).
- paraformer: encoder, CIF weights and decoder in one graph; the decoder over its fixed slots
  of 512 frames and 128 tokens, as the recognizer calls it;
- sensevoice: the encoder with the recognizer's default language (0) and normalization (15).

    write_funasr_models.py FOLDER [--small] [--onnx ONNX_FOLDER WAV]
--small writes the stand-ins' small shapes, for a smoke run.
"""
from __future__ import annotations

import argparse
import json
import os
import shutil
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [os.path.join(ROOT, "tools"), os.path.join(ROOT, "tests", "tools"),
                os.path.join(ROOT, "bench", "parakeet", "onnx_reference")]

SEED = 31
LANGUAGE, TEXT_NORM = 0, 15


def read_wav(path: str):
    import numpy as np
    import torch

    with wave.open(path) as audio:
        if audio.getframerate() != 16000 or audio.getnchannels() != 1 or audio.getsampwidth() != 2:
            sys.exit(f"{path}: not 16 kHz mono 16-bit")
        samples = np.frombuffer(audio.readframes(audio.getnframes()), dtype="<i2")
    # The preprocessor takes samples scaled to ±32768, as the recognizer hands them on.
    return torch.from_numpy(samples.astype(np.float32)).reshape(1, -1)


def export(graph, features, folder: str, names) -> None:
    import torch
    from export_encoder import EncoderOnTensors

    os.makedirs(folder, exist_ok=True)
    length = torch.tensor([features.size(1)], dtype=torch.int32)
    features.numpy().tofile(os.path.join(folder, "mel.bin"))
    with open(os.path.join(folder, "mel.json"), "w") as out:
        json.dump({"names": names, "shape": list(features.shape), "length": int(length[0])}, out)
    torch.onnx.export(EncoderOnTensors(graph.eval(), names), (features, length),
                      os.path.join(folder, "encoder.onnx"), input_names=names, opset_version=14)


def export_paraformer(checkpoint: str, folder: str, waveform) -> None:
    import torch
    from model_convert.funasr.recognizer import STACK, SKIP, read_folder
    from model_convert.funasr.frontend import WavFrontend
    from model_convert.funasr.sanm import read_heads
    from model_convert.paraformer import convert as paraformer
    from model_convert.paraformer.network import CifAlphas, Decoder, Encoder, predictor_orders

    read = read_folder(checkpoint, (), paraformer.KIND, lambda config: None, (), ("encoder.", "predictor.", "decoder."))
    encoder = paraformer.EncoderStage(Encoder(read.weights, read_heads(read.config, "encoder_conf", read.width)))
    alphas = paraformer.CifStage(CifAlphas(read.weights, *predictor_orders(read.config)))
    decoder = paraformer.DecoderStage(Decoder(read.weights, read_heads(read.config, "decoder_conf", read.width)))
    names = paraformer.NAMES

    class Recognizer(torch.nn.Module):
        def __init__(self) -> None:
            super().__init__()
            self.encoder, self.alphas, self.decoder = encoder, alphas, decoder

        def forward(self, inputs):
            encoded = self.encoder(inputs)[names.encoderOutput]
            weights = self.alphas({names.encoderOutput: encoded})[names.alphas]
            frames = encoded.size(1)
            slots = torch.nn.functional.pad(encoded, (0, 0, 0, paraformer.DECODER_FRAMES - frames))
            tokens = weights.sum().round().clamp(1, paraformer.DECODER_TOKENS).to(torch.int32).reshape(1)
            acoustic = slots[:, :paraformer.DECODER_TOKENS]
            return self.decoder({names.encoder: slots, names.encoderLength: torch.tensor([frames], dtype=torch.int32),
                                 names.acoustic: acoustic, names.tokenCount: tokens})

    with torch.no_grad():
        features = WavFrontend(STACK, SKIP, read.shift, read.scale)(waveform)
        export(Recognizer(), features, folder, [names.speech, names.speechLengths])


def export_sensevoice(checkpoint: str, folder: str, waveform) -> None:
    import torch
    from model_convert.funasr.recognizer import STACK, SKIP, read_folder
    from model_convert.funasr.frontend import WavFrontend
    from model_convert.funasr.sanm import read_heads
    from model_convert.sensevoice import convert as sensevoice
    from model_convert.sensevoice.network import SenseVoice

    read = read_folder(checkpoint, (), sensevoice.KIND, lambda config: None, (), ("encoder.", "ctc.", "embed."))
    stage = sensevoice.EncoderStage(SenseVoice(read.weights, read_heads(read.config, "encoder_conf", read.width)))
    names = sensevoice.NAMES

    class Recognizer(torch.nn.Module):
        def __init__(self) -> None:
            super().__init__()
            self.stage = stage

        def forward(self, inputs):
            return self.stage(dict(inputs, **{names.language: torch.tensor([LANGUAGE], dtype=torch.int32),
                                              names.textNorm: torch.tensor([TEXT_NORM], dtype=torch.int32)}))

    with torch.no_grad():
        features = WavFrontend(STACK, SKIP, read.shift, read.scale)(waveform)
        export(Recognizer(), features, folder, [names.speech, names.speechLengths])


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="where the model folders go (made when missing)")
    parser.add_argument("--small", action="store_true", help="the stand-ins' small shapes")
    parser.add_argument("--onnx", nargs=2, metavar=("ONNX_FOLDER", "WAV"), help="also export to ONNX")
    args = parser.parse_args(argv)
    # Imported after parsing, so that --help answers without loading torch.
    import torch
    import synthetic_funasr as funasr
    from model_convert.paraformer.convert import convert as convert_paraformer
    from model_convert.sensevoice.convert import convert as convert_sensevoice

    torch.set_num_threads(4)
    paraformer = funasr.PARAFORMER_SMALL if args.small else funasr.ParaformerShape()
    sensevoice = funasr.SENSEVOICE_SMALL if args.small else funasr.SenseVoiceShape()
    checkpoints = os.path.join(args.folder, "checkpoints")
    # The stand-ins' characters step past the Unicode planes at the published vocabulary: one
    # Chinese character after another instead, the marks and <unk> where the converter looks.
    tokens = ["<blank>", "<s>", "</s>"] + [chr(0x4E00 + i) for i in range(paraformer.vocabulary - 4)] + ["<unk>"]
    families = [("paraformer", funasr.write_paraformer(os.path.join(checkpoints, "paraformer-zh"), paraformer, SEED,
                                                       tokens=tokens),
                 convert_paraformer, export_paraformer),
                ("sensevoice", funasr.write_sensevoice(os.path.join(checkpoints, "SenseVoiceSmall"), sensevoice, SEED),
                 convert_sensevoice, export_sensevoice)]
    waveform = read_wav(args.onnx[1]) if args.onnx else None
    for name, checkpoint, convert, to_onnx in families:
        print(convert(checkpoint, args.folder, replace=True))
        if args.onnx:
            to_onnx(checkpoint, os.path.join(args.onnx[0], name), waveform)
    # The checkpoints are as large as the sets: gone once converted.
    shutil.rmtree(checkpoints)
    return 0


if __name__ == "__main__":
    sys.exit(main())
