"""The Supertonic converter on a synthetic release in the publisher's layout: the folder it
writes (every stage under the engine's names, the vector estimator under every variant's
name, the companion files unchanged), the scripted stages against the graphs' own evaluation
on inputs the converter never saw, and the refusals: a release that lacks or misnames a graph,
uses an operator the translation lacks, reads padded text positions, or gives another number
of samples a frame than its configuration says."""
from __future__ import annotations

import json
import os
import shutil
import tempfile
import unittest

import numpy
import torch

import synthetic_supertonic as synthetic
from class_folder import class_folder
from model_convert.contract import COMPILED_MODEL, SUPERTONIC
from model_convert.errors import ConversionError, NotACheckpoint, UnsupportedModel
from model_convert.onnx_graph import evaluate
from model_convert.supertonic.convert import convert

onnx = __import__("onnx")
from onnx import helper  # noqa: E402

F = SUPERTONIC.features


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class SupertonicConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = class_folder(cls)
        cls.release = synthetic.write_release(os.path.join(cls.base, "release"))
        cls.folder = convert(cls.release, os.path.join(cls.base, "models"))

    def load(self, name):
        return torch.jit.load(os.path.join(self.folder, name, COMPILED_MODEL.archive))

    def graph(self, name):
        return onnx.load(os.path.join(self.release, "onnx", name + ".onnx"))

    def test_the_folder_has_every_file_the_engine_reads(self):
        self.assertEqual(self.folder, os.path.join(self.base, "models", SUPERTONIC.folder))
        for name in (SUPERTONIC.textEncoder, SUPERTONIC.durationPredictor, SUPERTONIC.vectorEstimator,
                     SUPERTONIC.vocoder):
            self.assertTrue(os.path.isfile(os.path.join(self.folder, name, COMPILED_MODEL.archive)), name)
        variants = sorted(os.listdir(os.path.join(self.folder, SUPERTONIC.vectorEstimatorVariants)))
        self.assertEqual(len(variants), 3 + 3 * 3)
        self.assertIn("VectorEstimator_L256_int4.mlmodelc", variants)
        # No quantisation: every variant is the float model, and says so.
        with open(os.path.join(self.folder, SUPERTONIC.vectorEstimator, COMPILED_MODEL.archive), "rb") as f:
            float_model = f.read()
        for variant in variants:
            with self.subTest(variant):
                folder = os.path.join(self.folder, SUPERTONIC.vectorEstimatorVariants, variant)
                with open(os.path.join(folder, COMPILED_MODEL.archive), "rb") as f:
                    self.assertEqual(f.read(), float_model)
                self.assertEqual(read_json(os.path.join(folder, COMPILED_MODEL.description))["metadata"]["precision"],
                                 "float32")
        bucket = read_json(os.path.join(self.folder, SUPERTONIC.vectorEstimatorVariants,
                                        "VectorEstimator_L256_int4.mlmodelc", COMPILED_MODEL.description))
        self.assertEqual(bucket["inputs"][0]["shape"], [1, synthetic.CHANNELS, 256])
        # Exactly what the graph reads: the engine must send every described input.
        self.assertEqual(sorted(i["name"] for i in bucket["inputs"]),
                         sorted([F.noisyLatent, F.textEmbedding, F.styleTtl, F.latentMask, F.textMask, F.currentStep,
                                 F.totalStep]))
        # The English release takes its text without language tags, and the engine reads so here.
        encoder = read_json(os.path.join(self.folder, SUPERTONIC.textEncoder, COMPILED_MODEL.description))
        self.assertEqual(encoder["metadata"][SUPERTONIC.textFormKey], SUPERTONIC.plainTextForm)
        vocoder = read_json(os.path.join(self.folder, SUPERTONIC.vocoder, COMPILED_MODEL.description))
        self.assertEqual([o["name"] for o in vocoder["outputs"]], [F.wav])
        for name in (SUPERTONIC.config, SUPERTONIC.unicodeIndexer):
            with open(os.path.join(self.folder, name), "rb") as copied, \
                    open(os.path.join(self.release, "onnx", name), "rb") as original:
                self.assertEqual(copied.read(), original.read())
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, SUPERTONIC.voiceStyles))),
                         [v + ".json" for v in sorted(synthetic.VOICES)])

    def test_the_scripted_stages_compute_what_the_graphs_do(self):
        generator = numpy.random.default_rng(11)
        ids = generator.integers(0, synthetic.VOCAB, (1, 20))
        mask = numpy.ones((1, 1, 20), numpy.float32)
        style_ttl = generator.standard_normal(synthetic.STYLE_TTL).astype(numpy.float32)
        style_dp = generator.standard_normal(synthetic.STYLE_DP).astype(numpy.float32)
        latent = generator.standard_normal((1, synthetic.CHANNELS, 7)).astype(numpy.float32)
        embedding = evaluate.run(self.graph("text_encoder"), {"text_ids": ids, "style_ttl": style_ttl,
                                                              "text_mask": mask})["text_emb"]
        cases = [
            ("duration_predictor", SUPERTONIC.durationPredictor,
             {"text_ids": ids, "style_dp": style_dp, "text_mask": mask}),
            ("text_encoder", SUPERTONIC.textEncoder, {"text_ids": ids, "style_ttl": style_ttl, "text_mask": mask}),
            ("vector_estimator", SUPERTONIC.vectorEstimator,
             {"noisy_latent": latent, "text_emb": embedding, "style_ttl": style_ttl, "text_mask": mask,
              "latent_mask": numpy.ones((1, 1, 7), numpy.float32), "current_step": numpy.array([3], numpy.float32),
              "total_step": numpy.array([8], numpy.float32)}),
            ("vocoder", SUPERTONIC.vocoder, {"latent": latent}),
        ]
        for graph, folder, feeds in cases:
            with self.subTest(graph):
                expected = next(iter(evaluate.run(self.graph(graph), feeds).values()))
                inputs = {getattr(F, {"text_ids": "textIds", "text_mask": "textMask", "style_ttl": "styleTtl",
                                      "style_dp": "styleDp", "text_emb": "textEmbedding",
                                      "noisy_latent": "noisyLatent", "latent_mask": "latentMask",
                                      "current_step": "currentStep", "total_step": "totalStep",
                                      "latent": "latent"}[k]):
                          torch.from_numpy(v.astype(numpy.int32) if k == "text_ids" else v) for k, v in feeds.items()}
                with torch.no_grad():
                    actual = next(iter(self.load(folder)(inputs).values())).numpy()
                numpy.testing.assert_allclose(actual, expected, rtol=1e-4, atol=1e-5)
        with torch.no_grad():
            wave = self.load(SUPERTONIC.vocoder)({F.latent: torch.from_numpy(latent)})[F.wav]
        self.assertEqual(list(wave.shape), [1, 7 * synthetic.BASE_CHUNK * synthetic.COMPRESS])

    def broken(self, change) -> str:
        """A copy of the release with `change(folder)` applied."""
        folder = tempfile.mkdtemp(dir=self.base)
        shutil.rmtree(folder)
        shutil.copytree(self.release, folder)
        change(folder)
        return folder

    def rewrite(self, folder, name, edit):
        path = os.path.join(folder, "onnx", name + ".onnx")
        model = onnx.load(path)
        edit(model)
        onnx.save(model, path)

    def test_releases_the_engine_cannot_use_are_refused_in_one_line(self):
        def unmasked_encoder(model):
            # The padded positions reach the convolution, which carries them into the last letter.
            masking = next(node for node in model.graph.node if node.output[0] == "masked")
            masking.CopyFrom(helper.make_node("Identity", ["channels"], ["masked"]))

        def unknown_operator(model):
            model.graph.node.append(helper.make_node("Einsum", ["latent", "latent"], ["unused"], equation="a->a"))

        def renamed_output(model):
            model.graph.node[-1].output[0] = "wav"
            model.graph.output[0].name = "wav"

        def other_chunk(folder):
            with open(os.path.join(folder, "onnx", "tts.json"), "w") as out:
                json.dump({"ae": {"sample_rate": 44100, "base_chunk_size": 256},
                           "ttl": {"chunk_compress_factor": 6, "latent_dim": 24}}, out)

        def narrower_style(folder):
            path = os.path.join(folder, "voice_styles", "F1.json")
            with open(path) as f:
                voice = json.load(f)
            voice["style_dp"] = {"data": [[[0.0] * 8] * 8], "dims": [1, 8, 8], "type": "float32"}
            with open(path, "w") as out:
                json.dump(voice, out)

        cases = [
            ("a narrower duration style", narrower_style, UnsupportedModel, r"style_dp of \[1, 8, 8\]"),
            ("no vocoder", lambda f: os.remove(os.path.join(f, "onnx", "vocoder.onnx")), NotACheckpoint, "lacks this graph"),
            ("no voices", lambda f: shutil.rmtree(os.path.join(f, "voice_styles")), NotACheckpoint, "no voice_styles"),
            ("a renamed output", lambda f: self.rewrite(f, "vocoder", renamed_output), UnsupportedModel,
             r"gives \['wav'\], not \['wav_tts'\]"),
            ("an unknown operator", lambda f: self.rewrite(f, "vocoder", unknown_operator), UnsupportedModel,
             "operators Einsum"),
            ("padding that leaks", lambda f: self.rewrite(f, "text_encoder", unmasked_encoder), UnsupportedModel,
             "changes when the text is padded to 128 positions"),
            ("another chunk size", other_chunk, UnsupportedModel, "not 1536 samples a frame"),
        ]
        for name, change, error, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, message) as caught:
                    convert(self.broken(change), os.path.join(self.base, "refused"))
                self.assertIsInstance(caught.exception, ConversionError)
                self.assertNotIn("\n", str(caught.exception))
                self.assertFalse(os.path.exists(os.path.join(self.base, "refused", SUPERTONIC.folder)))


if __name__ == "__main__":
    unittest.main()
