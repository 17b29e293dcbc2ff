"""The LuxTTS converter on a synthetic snapshot of the publisher's layout: the text encoder
and the flow-matching decoder against a plain forward of the publisher's networks on unpadded
input (the engine's padded slots and frames change nothing it reads), the folder's layout
under both variants, a vocoder already in the folder kept, and the refusals."""
from __future__ import annotations

import json
import os
import shutil
import tempfile
import unittest

import torch

import luxtts_reference as reference
import synthetic_luxtts as synthetic
from class_folder import class_folder
from model_convert.contract import COMPILED_MODEL, LUXTTS
from model_convert.errors import ConversionError, MissingTensor, NotACheckpoint, ShapeMismatch, UnsupportedModel
from model_convert.luxtts.convert import convert

F = LUXTTS.features


class LuxTtsConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = class_folder(cls)
        cls.snapshot = synthetic.write_snapshot(os.path.join(cls.base, "LuxTTS"), module_prefix=True)
        cls.folder = convert(cls.snapshot, os.path.join(cls.base, "models"))
        cls.state = {k[len("module."):]: v for k, v in torch.load(os.path.join(cls.snapshot, "model.pt"))["model"].items()}

    def load(self, variant, name):
        return torch.jit.load(os.path.join(self.folder, variant, name, COMPILED_MODEL.archive))

    def test_the_text_encoder_reads_the_slots_the_engine_fills_as_the_publisher_does(self):
        ids = [5, 9, 1, 30, 17, 2, 44, 8]
        expected = reference.text_encoder(self.state, synthetic.CONFIG, ids, pad_id=0)
        tokens = torch.zeros(1, 256, dtype=torch.int32)
        tokens[0, :len(ids)] = torch.tensor(ids)
        mask = torch.ones(1, 256)
        mask[0, :len(ids)] = 0
        with torch.no_grad():
            out = self.load("gpu", LUXTTS.textEncoder)({F.tokens: tokens, F.tokenMask: mask})[F.tokenEmbeddings]
        self.assertEqual(list(out.shape), [1, 256, 100])
        torch.testing.assert_close(out[0, :len(ids) + 1].double(), expected, rtol=1e-4, atol=1e-4)

    def test_the_decoder_gives_the_publishers_velocity_on_padded_frames(self):
        generator = torch.Generator().manual_seed(4)
        frames = 23  # not a multiple of the stacks' factors: groups run past the last frame
        inputs = torch.randn(3, frames, 100, generator=generator)
        expected = reference.fm_decoder(self.state, synthetic.CONFIG, 0.6, inputs[0], inputs[1], inputs[2], 3.0)
        padded = torch.randn(3, 1, 1024, 100, generator=generator)
        padded[:, 0, :frames] = inputs
        mask = torch.ones(1, 1024)
        mask[0, :frames] = 0
        with torch.no_grad():
            v = self.load("ane", LUXTTS.fmDecoder)({F.time: torch.tensor([0.6]), F.x: padded[0], F.textCondition: padded[1],
                                                    F.speechCondition: padded[2], F.guidanceScale: torch.tensor([3.0]),
                                                    F.frameMask: mask})[F.velocity]
        torch.testing.assert_close(v[0, :frames].double(), expected, rtol=1e-4, atol=1e-4)

    def test_the_folder_holds_both_variants_the_tables_and_a_kept_vocoder(self):
        names = sorted(os.listdir(self.folder))
        self.assertEqual(names, sorted(LUXTTS.variants + [LUXTTS.tokens, LUXTTS.config]))
        for variant in LUXTTS.variants:
            self.assertEqual(sorted(os.listdir(os.path.join(self.folder, variant))), [LUXTTS.fmDecoder, LUXTTS.textEncoder])
        with open(os.path.join(self.folder, LUXTTS.tokens), encoding="utf-8") as f:
            self.assertEqual(f.readline(), "_\t0\n")
        os.makedirs(os.path.join(self.folder, "vocoder", "Vocoder282.mlmodelc"))
        convert(self.snapshot, os.path.join(self.base, "models"), replace=True)
        self.assertTrue(os.path.isdir(os.path.join(self.folder, "vocoder", "Vocoder282.mlmodelc")))

    def test_snapshots_the_engine_cannot_use_are_refused_in_one_line(self):
        def config(**changes):
            def change(folder):
                path = os.path.join(folder, "config.json")
                with open(path, encoding="utf-8") as f:
                    document = json.load(f)
                document["model"].update(changes)
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(document, f)
            return change

        def weights(edit):
            def change(folder):
                path = os.path.join(folder, "model.pt")
                checkpoint = torch.load(path)
                edit(checkpoint["model"])
                torch.save(checkpoint, path)
            return change

        def no_pad(folder):
            with open(os.path.join(folder, "tokens.txt"), "w", encoding="utf-8") as out:
                out.write("a\t0\nb\t1\n")

        cases = [
            ("another band count", config(feat_dim=80), UnsupportedModel, "80 mel bands"),
            ("an even kernel", config(text_encoder_cnn_module_kernel=4), UnsupportedModel, "kernel 4"),
            ("mismatched stack lists", config(fm_decoder_num_layers=[1, 1]), UnsupportedModel, "different counts"),
            ("a wider decoder than its weights", config(fm_decoder_dim=48), ShapeMismatch, "fm_decoder.in_proj.weight"),
            ("a missing layer", weights(lambda t: t.pop("module.fm_decoder.encoders.2.encoder.layers.0.norm.bias")),
             MissingTensor, "encoders.2.encoder.layers.0.norm.bias"),
            ("no pad token", no_pad, UnsupportedModel, "no pad token"),
            ("no model", lambda f: os.remove(os.path.join(f, "model.pt")), NotACheckpoint, "no model.pt"),
        ]
        for name, change, error, message in cases:
            with self.subTest(name):
                folder = os.path.join(tempfile.mkdtemp(dir=self.base), "LuxTTS")
                shutil.copytree(self.snapshot, folder)
                change(folder)
                target = os.path.join(self.base, "refused")
                with self.assertRaisesRegex(error, message) as caught:
                    convert(folder, target)
                self.assertIsInstance(caught.exception, ConversionError)
                self.assertNotIn("\n", str(caught.exception))
                self.assertFalse(os.path.exists(os.path.join(target, LUXTTS.folder)))


if __name__ == "__main__":
    unittest.main()
