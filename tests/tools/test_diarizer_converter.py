"""The diarizer converter on synthetic pipeline folders of the published layout: each converted
model against a plain forward of the publisher's network written from the data sheet (on real
read speech), the online models against the offline ones, the unconfirmed items of the sheet
read from the files and refused where they differ, and the published sizes accepted."""
from __future__ import annotations

import base64
import glob
import json
import os
import unittest
import wave

import numpy as np
import torch

import diarizer_reference as reference
import synthetic_diarizer as synthetic
from class_folder import class_folder
from model_convert.cli import main
from model_convert.diarizer.convert import convert
from model_convert.errors import ConversionError

torch.set_num_threads(2)

SPEECH = "/usr/share/pocketsphinx/test/data/librivox"
MODELS = "speaker-diarization"


def speech(seconds: float = 10.0) -> np.ndarray:
    """Read speech in ±1, the package's recordings one after the other."""
    samples = []
    for path in sorted(glob.glob(os.path.join(SPEECH, "*.wav"))):
        with wave.open(path) as f:
            samples.append(np.frombuffer(f.readframes(f.getnframes()), dtype="<i2").astype(np.float32) / 32768)
    joined = np.concatenate(samples)
    return joined[:int(seconds * 16000)]


def run(folder: str, inputs: dict) -> dict:
    """The model as the application runs it: scripted, frozen, its operators moved to the
    CPU-optimised forms."""
    module = torch.jit.freeze(torch.jit.load(os.path.join(folder, "model.pt")).eval())
    torch._C._jit_pass_convert_frozen_ops_to_mkldnn(module.graph)
    with torch.no_grad():
        return module({k: torch.as_tensor(v) for k, v in inputs.items()})


def description(folder: str) -> dict:
    with open(os.path.join(folder, "model.json"), encoding="utf-8") as f:
        return json.load(f)


class ConvertedDiarizer(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="diarizer-converter-")
        cls.pipeline = synthetic.write_pipeline(os.path.join(cls.root, "pipeline"))
        cls.models = os.path.join(convert(cls.pipeline, os.path.join(cls.root, "models")))
        cls.audio = speech()
        cls.segmentation_state = synthetic.segmentation_state(synthetic.SMALL, 0)
        cls.embedding_state = synthetic.embedding_state(synthetic.SMALL, 1)

    def model(self, name: str) -> str:
        return os.path.join(self.models, name)

    def test_segmentation_matches_the_publisher_network(self) -> None:
        windows = np.stack([self.audio, 0.05 * np.random.default_rng(3).standard_normal(160000).astype(np.float32)])
        expected = reference.segmentation(torch.from_numpy(windows)[:, None], self.segmentation_state)
        for name, batch in (("Segmentation.mlmodelc", windows[:, None]), ("pyannote_segmentation.mlmodelc",
                                                                        windows[:1, None])):
            with self.subTest(name):
                got = run(self.model(name), {"audio": batch})["segments"]
                self.assertEqual(list(got.shape), [len(batch), 589, 7])
                np.testing.assert_allclose(got.numpy(), expected[:len(batch)].numpy(), atol=2e-4)
        self.assertEqual(description(self.model("Segmentation.mlmodelc"))["inputs"][0]["shape"], [-1, 1, 160000])

    def test_filter_bank_and_embedding_match_the_publisher_network(self) -> None:
        features = run(self.model("FBank.mlmodelc"), {"audio": self.audio.reshape(1, 1, -1)})["fbank_features"]
        expected = reference.kaldi_fbank(self.audio, "hamming", 32768.0)
        self.assertEqual(list(features.shape), [1, 80, 998])
        np.testing.assert_allclose(features[0].numpy().T, expected, atol=2e-3)
        # Two speakers of one window share its features: a weights row each, an embedding each.
        weights = np.zeros((2, 589), np.float32)
        weights[0, 100:400] = 1.0
        weights[0, 420:460] = 0.5
        weights[1, 380:589] = 1.0
        got = run(self.model("Embedding.mlmodelc"), {"fbank_features": features, "weights": weights})["embedding"]
        self.assertEqual(list(got.shape), [2, 256])
        for row in range(2):
            want = reference.embedding(torch.from_numpy(expected)[None], torch.from_numpy(weights[row:row + 1]),
                                       self.embedding_state)
            np.testing.assert_allclose(got[row:row + 1].numpy(), want.numpy(), rtol=1e-3,
                                       atol=1e-3 * float(want.abs().max()))
        declared = description(self.model("Embedding.mlmodelc"))
        self.assertEqual([f["shape"] for f in declared["inputs"]], [[1, 80, -1], [-1, 589]])
        self.assertEqual(declared["outputs"][0]["shape"], [-1, 256])

    def test_online_embedding_is_the_offline_filter_bank_and_embedding(self) -> None:
        waveform = np.stack([self.audio, np.roll(self.audio, 16000), np.zeros(160000, np.float32)])
        masks = np.zeros((3, 589), np.float32)
        masks[0, :300] = 1.0
        masks[1, 200:] = 1.0
        got = run(self.model("wespeaker_v2.mlmodelc"), {"waveform": waveform, "mask": masks})["embedding"]
        self.assertEqual(list(got.shape), [3, 256])
        for row in range(2):
            features = run(self.model("FBank.mlmodelc"), {"audio": waveform[row].reshape(1, 1, -1)})["fbank_features"]
            offline = run(self.model("Embedding.mlmodelc"), {"fbank_features": features, "weights": masks[row:row + 1]})
            np.testing.assert_allclose(got[row].numpy(), offline["embedding"][0].numpy(), rtol=1e-4, atol=1e-4)
        # A row without a speaker pools nothing: its embedding is the last layer's bias.
        np.testing.assert_allclose(got[2].numpy(), self.embedding_state["resnet.seg_1.bias"].numpy(), atol=1e-6)

    def test_plda_matches_the_published_transform(self) -> None:
        transform, arrays = synthetic.plda_arrays(2)
        project, psi = reference.plda(transform, arrays)
        embeddings = np.random.default_rng(5).normal(size=(33, 256)).astype(np.float32)
        got = run(self.model("PldaRho.mlmodelc"), {"embeddings": embeddings})["rho"].numpy()
        want = project(embeddings.astype(np.float64))
        self.assertEqual(got.shape, (33, 128))
        # An eigenvector's sign is free: each dimension may come out negated, for every row alike.
        signs = np.sign(np.sum(got * want, axis=0))
        np.testing.assert_allclose(got * signs, want, atol=2e-3 * np.abs(want).max())
        with open(self.model("plda-parameters.json"), encoding="utf-8") as f:
            stored = json.load(f)["tensors"]["psi"]
        values = np.frombuffer(base64.b64decode(stored["data_base64"]), dtype="<f4")
        self.assertEqual(stored["shape"], [128])
        np.testing.assert_allclose(values, psi, rtol=1e-5)
        self.assertTrue(np.all(np.diff(values) <= 0), "psi descends")


class PublishedLayout(unittest.TestCase):
    """What the data sheet could not confirm is read from the files: refused where it differs,
    recomputed where the sheet says how."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="diarizer-layout-")

    def folder(self, name: str, **changes) -> str:
        return synthetic.write_pipeline(os.path.join(self.root, name), **changes)

    def test_sinc_buffers_are_recomputed_where_the_checkpoint_predates_them(self) -> None:
        with_buffers = convert(self.folder("buffers"), os.path.join(self.root, "with"))
        without = convert(self.folder("no-buffers", sinc_buffers=False), os.path.join(self.root, "without"))
        audio = speech().reshape(1, 1, -1)
        first = run(os.path.join(with_buffers, "Segmentation.mlmodelc"), {"audio": audio})["segments"]
        second = run(os.path.join(without, "Segmentation.mlmodelc"), {"audio": audio})["segments"]
        np.testing.assert_allclose(first.numpy(), second.numpy(), atol=1e-5)

    def test_what_differs_from_the_supported_layout_is_refused_in_one_line(self) -> None:
        state = synthetic.segmentation_state(synthetic.SMALL)
        moved = {k.replace("conv1d.0.filterbank.", "conv1d.0."): v for k, v in state.items()}
        hparams = synthetic.hyper_parameters(synthetic.SMALL)
        transform, arrays = synthetic.plda_arrays()
        cases = [
            ("sinc filters under another prefix",
             dict(segmentation=synthetic.training_checkpoint(moved, hparams)),
             "has no 'sincnet.conv1d.0.filterbank.low_hz_' (it has sincnet.conv1d.0.low_hz_)"),
            ("unidirectional LSTM", dict(segmentation=synthetic.training_checkpoint(
                state, synthetic.AttributeDict(hparams, lstm=dict(hparams["lstm"], bidirectional=False)))),
             "lstm.bidirectional is False; only True is supported"),
            ("another sample rate", dict(segmentation=synthetic.training_checkpoint(
                state, synthetic.AttributeDict(hparams, sample_rate=8000))), "sample_rate is 8000"),
            ("an LDA to 100 dimensions", dict(transform=dict(transform, lda=transform["lda"][:, :100])),
             "'lda' has shape [256, 100], expected [256, 128]"),
            ("psi of another length", dict(plda=dict(arrays, psi=arrays["psi"][:64])),
             "'psi' has shape [64], expected [128]"),
            ("a pickled object in place of a tensor", dict(segmentation=synthetic.training_checkpoint(
                dict(state, **{"classifier.bias": synthetic.Problem.MONO_LABEL_CLASSIFICATION}), hparams)),
             "'state_dict' holds 'classifier.bias', which is not a tensor"),
        ]
        for name, changes, message in cases:
            with self.subTest(name):
                folder = self.folder(name.replace(" ", "-"), **changes)
                models = os.path.join(self.root, "models-" + name.replace(" ", "-"))
                code, printed = run_cli([folder, "--kind", "diarizer", "--models-dir", models])
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_published_sizes_convert(self) -> None:
        folder = self.folder("published", shape=synthetic.Shape())
        models = convert(folder, os.path.join(self.root, "published-models"))
        segments = run(os.path.join(models, "pyannote_segmentation.mlmodelc"),
                       {"audio": speech().reshape(1, 1, -1)})["segments"]
        self.assertEqual(list(segments.shape), [1, 589, 7])
        self.assertTrue(torch.isfinite(segments).all())
        self.assertEqual(description(os.path.join(models, "wespeaker_v2.mlmodelc"))["inputs"],
                         [{"name": "waveform", "type": "float32", "shape": [-1, 160000]},
                          {"name": "mask", "type": "float32", "shape": [-1, 589]}])


def run_cli(args):
    import contextlib
    import io
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = main(args)
    return code, err.getvalue()


if __name__ == "__main__":
    unittest.main()
