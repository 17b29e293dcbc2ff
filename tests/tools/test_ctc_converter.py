"""The CTC keyword-set converter against synthetic hybrid and pure CTC checkpoints: the
written models compute the checkpoint's encoder and head, the tokenizer files describe its
pieces, and checkpoints whose head is missing, doubled or of the wrong size are refused in
one line."""
from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import tempfile
import unittest

import torch

import reference
import synthetic_ctc
from class_folder import class_folder
from model_convert.cli import main
from model_convert.contract import CTC
from model_convert.ctc.convert import WINDOW_SAMPLES, convert
from model_convert.ctc.tokenizer_files import merges

torch.set_num_threads(2)
FLOAT_TOLERANCE = 2e-3


def load(folder: str, name: str):
    with open(os.path.join(folder, name, "model.json"), encoding="utf-8") as f:
        description = json.load(f)
    model = torch.jit.load(os.path.join(folder, name, "model.pt"))
    return model, description


class ConvertedHybrid(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="ctc-converter-")
        cls.shape = synthetic_ctc.shape_110m(layers=2)
        cls.weights = synthetic_ctc.hybrid_state_dict(cls.shape, seed=3)
        path = synthetic_ctc.write(os.path.join(cls.root, "hybrid.nemo"), cls.weights, cls.shape)
        cls.folder = convert(path, os.path.join(cls.root, "models"), precision="float32")

    def test_a_hybrid_goes_to_the_110m_folder_with_its_four_files(self) -> None:
        self.assertEqual(os.path.basename(self.folder), CTC.folder110m)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted([CTC.melSpectrogram, CTC.audioEncoder, CTC.vocabulary, CTC.tokenizer]))

    def test_the_encoder_computes_the_checkpoints_encoder_and_head(self) -> None:
        mel_model, mel_description = load(self.folder, CTC.melSpectrogram)
        encoder_model, encoder_description = load(self.folder, CTC.audioEncoder)
        encoder_model.prepare_constants()
        names = CTC.features
        self.assertEqual([f["name"] for f in mel_description["inputs"]], [names.audio, names.audioLength])
        self.assertEqual(mel_description["inputs"][0]["shape"], [1, WINDOW_SAMPLES])
        self.assertEqual([f["name"] for f in encoder_description["outputs"]], [names.rawLogits])
        self.assertEqual(encoder_description["metadata"]["ctc_head"], synthetic_ctc.HYBRID_HEAD + ".weight")

        generator = torch.Generator().manual_seed(5)
        real = 3 * 16000
        audio = torch.zeros(1, WINDOW_SAMPLES)
        audio[0, :real] = torch.randn(real, generator=generator) * 0.1
        mel = mel_model({names.audio: audio, names.audioLength: torch.tensor([real], dtype=torch.int32)})
        self.assertEqual(list(mel[names.mel].shape), [1, self.shape.mel_bands, WINDOW_SAMPLES // 160 + 1])
        valid = int(mel[names.melLength][0])
        out = encoder_model({names.mel: mel[names.mel], names.melLength: mel[names.melLength]})
        logits = out[names.rawLogits]
        self.assertEqual(logits.shape[0], 1)
        self.assertEqual(logits.shape[2], self.shape.vocab_size + 1)

        frames, length = reference.encoder(self.weights, mel[names.mel][0, :, :valid], valid, self.shape.layers)
        weight = self.weights[synthetic_ctc.HYBRID_HEAD + ".weight"][:, :, 0]
        bias = self.weights[synthetic_ctc.HYBRID_HEAD + ".bias"]
        expected = (weight @ frames[:, :length]).t() + bias
        difference = (logits[0, :length] - expected).abs().max().item()
        self.assertLess(difference, FLOAT_TOLERANCE)

    def test_the_tokenizer_files_hold_the_pieces_and_their_merges(self) -> None:
        with open(os.path.join(self.folder, CTC.vocabulary), encoding="utf-8") as f:
            vocabulary = json.load(f)
        pieces = synthetic_ctc.pieces(self.shape.vocab_size)
        self.assertEqual(vocabulary, {str(i): p for i, p in enumerate(pieces)})
        with open(os.path.join(self.folder, CTC.tokenizer), encoding="utf-8") as f:
            tokenizer = json.load(f)
        self.assertEqual(tokenizer["model"]["type"], "BPE")
        self.assertEqual(tokenizer["model"]["vocab"]["\u2581the"], pieces.index("\u2581the"))
        # "▁the" is "▁t" + "he" (no "the" piece exists); it ranks after the merges making its parts.
        ranked = tokenizer["model"]["merges"]
        self.assertIn("\u2581t he", ranked)
        self.assertLess(ranked.index("\u2581 t"), ranked.index("\u2581t he"))
        self.assertLess(ranked.index("h e"), ranked.index("\u2581t he"))
        self.assertEqual(merges(["<unk>", "a", "b", "ab", "<0x41>"]), [("a", "b")])


class PureAndRefused(unittest.TestCase):
    def setUp(self) -> None:
        self.root = tempfile.mkdtemp(prefix="ctc-converter-")
        self.shape = synthetic_ctc.shape_110m(layers=1)

    def tearDown(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)

    def run_cli(self, path: str):
        err = io.StringIO()
        out = io.StringIO()
        with contextlib.redirect_stderr(err), contextlib.redirect_stdout(out):
            code = main([path, "--ctc", "--models-dir", os.path.join(self.root, "models"), "--encoder", "float32"])
        return code, out.getvalue(), err.getvalue()

    def test_a_pure_ctc_checkpoint_goes_to_the_06b_folder(self) -> None:
        path = synthetic_ctc.write(os.path.join(self.root, "pure.nemo"),
                                   synthetic_ctc.pure_state_dict(self.shape), self.shape)
        code, out, _ = self.run_cli(path)
        self.assertEqual(code, 0)
        self.assertTrue(out.strip().endswith(CTC.folder06b), out)

    def test_heads_that_are_missing_doubled_or_of_the_wrong_size_are_refused(self) -> None:
        base = synthetic_ctc.hybrid_state_dict(self.shape)
        head = synthetic_ctc.HYBRID_HEAD
        no_head = {k: v for k, v in base.items() if not k.startswith(head)}
        doubled = dict(base)
        doubled["ctc_decoder.extra.weight"] = base[head + ".weight"].clone()
        doubled["ctc_decoder.extra.bias"] = base[head + ".bias"].clone()
        wrong = dict(base)
        wrong.update({f"{head}.{k}": v for k, v in synthetic_ctc.head(self.shape, classes=1000).items()})
        cases = [
            ("none", no_head, "no CTC head"),
            ("two", doubled, "more than one CTC head candidate: ctc_decoder.decoder_layers.0.weight, "
                             "ctc_decoder.extra.weight"),
            ("wrong size", wrong, f"tensor '{head}.weight' has shape [1000, 512, 1], expected [1025, 512, 1]"),
        ]
        for name, tensors, message in cases:
            with self.subTest(name):
                path = synthetic_ctc.write(os.path.join(self.root, f"{name}.nemo"), tensors, self.shape)
                code, _, err = self.run_cli(path)
                self.assertEqual(code, 1)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(os.path.join(self.root, "models", CTC.folder110m)))


if __name__ == "__main__":
    unittest.main()
