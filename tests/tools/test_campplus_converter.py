"""The CAM++ converter on synthetic checkpoints of the published layout: the converted
preprocessor and network against a plain forward of the publisher's front end and network
written from the data sheet, on real read speech given as our pipeline gives it (samples
times 32768); checkpoints our loader cannot use are refused in one line; the published sizes
convert."""
from __future__ import annotations

import os
import unittest

import numpy as np
import torch

import campplus_reference as reference
import diarizer_reference
import synthetic_campplus as synthetic
from class_folder import class_folder
from model_convert.campplus.convert import convert
from test_diarizer_converter import description, run, run_cli, speech

torch.set_num_threads(2)


class ConvertedCampPlus(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="campplus-converter-")
        cls.state = synthetic.state_dict(synthetic.SMALL, seed=3)
        checkpoint = os.path.join(cls.root, "campplus_cn_common.bin")
        torch.save(cls.state, checkpoint)
        cls.models = convert(checkpoint, os.path.join(cls.root, "models"))

    def test_preprocessor_and_network_match_the_publisher(self) -> None:
        audio = speech(3.0)
        features = run(os.path.join(self.models, "CamPlusPreprocessor.mlmodelc"),
                       {"waveform": (audio * 32768).reshape(1, -1)})["features"]
        # The publisher reads samples in ±1: the ×32768 our pipeline applies is divided back.
        expected = diarizer_reference.kaldi_fbank(audio, "povey", 1.0)
        self.assertEqual(list(features.shape), [1, 298, 80])
        np.testing.assert_allclose(features[0].numpy(), expected, atol=2e-3)
        got = run(os.path.join(self.models, "CamPlusPlus.mlmodelc"), {"feats": features})["embedding"]
        want = reference.embedding(torch.from_numpy(expected)[None], self.state)
        self.assertEqual(list(got.shape), [1, 192])
        np.testing.assert_allclose(got.numpy(), want.numpy(), rtol=1e-3, atol=1e-3 * float(want.abs().max()))

    def test_folder_holds_the_two_models_our_embedder_loads(self) -> None:
        self.assertEqual(sorted(os.listdir(self.models)), ["CamPlusPlus.mlmodelc", "CamPlusPreprocessor.mlmodelc"])
        self.assertEqual(description(os.path.join(self.models, "CamPlusPreprocessor.mlmodelc"))["outputs"],
                         [{"name": "features", "type": "float32", "shape": [1, -1, 80]}])
        self.assertEqual(description(os.path.join(self.models, "CamPlusPlus.mlmodelc"))["inputs"],
                         [{"name": "feats", "type": "float32", "shape": [1, -1, 80]}])

    def test_checkpoints_our_embedder_cannot_use_are_refused_in_one_line(self) -> None:
        wide = dict(self.state)
        wide["xvector.dense.linear.weight"] = torch.zeros(512, wide["xvector.dense.linear.weight"].shape[1], 1)
        del wide["xvector.dense.nonlinear.batchnorm.running_mean"]
        cases = [
            ("the 512-value release", wide, "the CAM++ embedding has 512 values; only 192 are supported"),
            ("a wrapper around the state dict", {"model": self.state, "epoch": 3}, "'model', which is not a tensor"),
            ("a tensor of another shape", dict(self.state, **{"head.bn1.weight": torch.zeros(16)}),
             "tensor 'head.bn1.weight' has shape [16], expected [32]"),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                path = os.path.join(self.root, name.replace(" ", "-") + ".bin")
                torch.save(content, path)
                models = os.path.join(self.root, "models-" + name.replace(" ", "-"))
                code, printed = run_cli([path, "--kind", "campplus", "--models-dir", models])
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_published_sizes_convert(self) -> None:
        path = synthetic.write_checkpoint(os.path.join(self.root, "published.bin"), synthetic.PUBLISHED, seed=4)
        models = convert(path, os.path.join(self.root, "published-models"))
        features = torch.randn(1, 150, 80)
        embedding = run(os.path.join(models, "CamPlusPlus.mlmodelc"), {"feats": features})["embedding"]
        self.assertEqual(list(embedding.shape), [1, 192])
        self.assertTrue(torch.isfinite(embedding).all())


if __name__ == "__main__":
    unittest.main()
