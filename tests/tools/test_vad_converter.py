"""The Silero voice-activity converter on the published weights (fetched as the install script
does): what it refuses, that its check against the graph catches a wrong rebuild, and the
folder it writes."""
from __future__ import annotations

import glob
import json
import os
import subprocess
import tempfile
import unittest
import wave

import numpy
import torch

from model_convert.contract import SILERO_VAD
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.silero import graph
from model_convert.silero.convert import build, check_against_graph, convert
from model_convert.silero.network import CHUNK, CONTEXT

SPEECH = "/usr/share/pocketsphinx/test/data"
# The detector's default speech threshold (Rivulet's VadConfig).
THRESHOLD = 0.85


def fetch(version: str) -> str:
    return subprocess.run(["bash", FETCH, version], check=True, capture_output=True, text=True).stdout.strip()


def chunk_probabilities(network, audio: numpy.ndarray) -> list[float]:
    """Each 256 ms chunk's probability as the converted module reports it, state carried."""
    names = SILERO_VAD.features
    hidden, cell = torch.zeros(1, 128), torch.zeros(1, 128)
    context = numpy.zeros(CONTEXT, numpy.float32)
    found = []
    for start in range(0, len(audio) - CHUNK + 1, CHUNK):
        chunk = numpy.concatenate([context, audio[start:start + CHUNK]])
        with torch.no_grad():
            out = network({names.audio: torch.from_numpy(chunk)[None], names.hidden: hidden, names.cell: cell})
        hidden, cell = out[names.newHidden], out[names.newCell]
        found.append(float(out[names.probability]))
        context = chunk[-CONTEXT:]
    return found


def read_speech() -> dict[str, numpy.ndarray]:
    """Debian's read-speech samples (16 kHz mono), each between a second of silence."""
    recordings = {}
    for path in sorted(glob.glob(os.path.join(SPEECH, "**", "*.wav"), recursive=True)):
        with wave.open(path) as sample:
            if sample.getframerate() != 16000 or sample.getnchannels() != 1:
                continue
            speech = numpy.frombuffer(sample.readframes(sample.getnframes()), numpy.int16) / 32768.0
        quiet = numpy.zeros(4 * CHUNK, numpy.float32)
        recordings[os.path.basename(path)] = numpy.concatenate([quiet, speech.astype(numpy.float32), quiet])
    return recordings

FETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fetch-vad-model.sh")


class SileroVadConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.onnx = fetch("v6")
        cls.model = graph.load_model(cls.onnx)

    def test_files_that_are_not_the_model_are_refused_and_nothing_is_written(self) -> None:
        with tempfile.TemporaryDirectory() as scratch:
            cases = {"not ONNX": b"\x00\x01 not a model", "empty": b""}
            for what, contents in cases.items():
                with self.subTest(what):
                    path = os.path.join(scratch, "model.onnx")
                    with open(path, "wb") as out:
                        out.write(contents)
                    models = os.path.join(scratch, "models")
                    with self.assertRaises(NotACheckpoint):
                        convert(path, models)
                    self.assertFalse(os.path.exists(os.path.join(models, SILERO_VAD.folder)))
            with self.assertRaises(NotACheckpoint):
                convert(os.path.join(scratch, "absent.onnx"), scratch)

    def test_the_check_against_the_graph_catches_a_wrong_rebuild(self) -> None:
        weights = graph.read_weights(self.model)
        self.assertLess(check_against_graph(self.model, build(weights)), 1e-4)
        for name in ("encoder.1.reparam_conv.weight", "decoder.rnn.weight_hh"):
            with self.subTest(name):
                wrong = dict(weights)
                wrong[name] = weights[name] * 1.05
                with self.assertRaises(UnsupportedModel):
                    check_against_graph(self.model, build(wrong))

    def test_the_folder_holds_the_model_the_detector_calls(self) -> None:
        names = SILERO_VAD.features
        with tempfile.TemporaryDirectory() as scratch:
            folder = convert(self.onnx, scratch)
            model_folder = os.path.join(folder, SILERO_VAD.model)
            with open(os.path.join(model_folder, "model.json"), encoding="utf-8") as described:
                description = json.load(described)
            self.assertEqual([(f["name"], f["shape"]) for f in description["inputs"]],
                             [(names.audio, [1, 4160]), (names.hidden, [1, 128]), (names.cell, [1, 128])])
            self.assertEqual([(f["name"], f["shape"]) for f in description["outputs"]],
                             [(names.probability, [1, 1]), (names.newHidden, [1, 128]), (names.newCell, [1, 128])])
            scripted = torch.jit.freeze(torch.jit.load(os.path.join(model_folder, "model.pt")).eval())
            quiet = {names.audio: torch.zeros(1, 4160), names.hidden: torch.zeros(1, 128),
                     names.cell: torch.zeros(1, 128)}
            result = scripted(quiet)
            self.assertLess(float(result[names.probability]), 0.1)
            self.assertEqual(tuple(result[names.newHidden].shape), (1, 128))
            self.assertTrue(numpy.isfinite(result[names.newCell].numpy()).all())


    def test_v6_is_converted_and_v5_still_reads_with_the_same_network(self) -> None:
        """The detector the application names is v6; the v5 weights of earlier installs still
        convert. On real read speech both find every recording and nothing in the silence
        around it."""
        recordings = read_speech()
        self.assertGreaterEqual(len(recordings), 5, f"no read speech in {SPEECH}: run scripts/install-deps.sh")
        for version in ("v6", "v5"):
            with self.subTest(version), tempfile.TemporaryDirectory() as scratch:
                onnx = fetch(version)
                model = graph.load_model(onnx)
                weights = graph.read_weights(model)
                self.assertLess(check_against_graph(model, build(weights)), 1e-4)
                folder = convert(onnx, scratch)
                model_folder = os.path.join(folder, SILERO_VAD.model)
                with open(os.path.join(model_folder, "model.json"), encoding="utf-8") as described:
                    self.assertEqual(json.load(described)["metadata"]["source"], f"silero_vad_{version}.onnx")
                network = torch.jit.freeze(torch.jit.load(os.path.join(model_folder, "model.pt")).eval())
                for name, audio in recordings.items():
                    probabilities = chunk_probabilities(network, audio)
                    self.assertGreaterEqual(max(probabilities), THRESHOLD, name)
                    self.assertLess(max(probabilities[:3] + probabilities[-3:]), 0.5, name)
        self.assertNotEqual(graph.read_weights(graph.load_model(fetch("v5")))["decoder.rnn.weight_hh"].tobytes(),
                            graph.read_weights(self.model)["decoder.rnn.weight_hh"].tobytes(),
                            "v6 is other weights in the same network")


if __name__ == "__main__":
    unittest.main()
