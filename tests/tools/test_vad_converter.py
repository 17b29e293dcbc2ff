"""The Silero voice-activity converter on the published weights (fetched as the install script
does): what it refuses, that its check against the graph catches a wrong rebuild, and the
folder it writes."""
from __future__ import annotations

import json
import os
import subprocess
import tempfile
import unittest

import numpy
import torch

from model_convert.contract import SILERO_VAD
from model_convert.errors import NotACheckpoint, UnsupportedModel
from model_convert.silero import graph
from model_convert.silero.convert import build, check_against_graph, convert

FETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fetch-vad-model.sh")


class SileroVadConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.onnx = subprocess.run(["bash", FETCH], check=True, capture_output=True, text=True).stdout.strip()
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


if __name__ == "__main__":
    unittest.main()
