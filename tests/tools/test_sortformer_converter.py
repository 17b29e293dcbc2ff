"""The Sortformer converter against synthetic checkpoints of the streaming releases' layout:
one folder per preset of the release, with the preset's geometry; the saved network computes
what the publisher's streaming step and full-context forward compute on the same weights;
the offline v1 release and anything else the diarizers cannot run are refused in one line."""
from __future__ import annotations

import json
import os
import signal
import subprocess
import unittest
from unittest import mock

import torch

import sortformer_reference
import synthetic_checkpoint as synthetic
import synthetic_sortformer
from class_folder import class_folder
from model_convert import cli
from model_convert.contract import SORTFORMER
from model_convert.sortformer.convert import convert
from test_converter import FLOAT_TOLERANCE, check_against_description, load
from test_hostile_checkpoints import converter_command, run_cli

torch.set_num_threads(2)

V21_FOLDERS = sorted(["Sortformer_v2.1.mlmodelc", "SortformerEfficient_v2.1.mlmodelc",
                      "SortformerNvidiaHigh_v2.1.mlmodelc", "SortformerNvidiaLow_v2.1.mlmodelc",
                      "SortformerOffline_v2.1.mlmodelc"])


def int32(value: int) -> torch.Tensor:
    return torch.tensor([value], dtype=torch.int32)


class ConvertedRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="sortformer-test-")
        cls.shape = synthetic_sortformer.Shape()
        cls.weights = synthetic_sortformer.state_dict(cls.shape, seed=1)
        path = synthetic.write_archive(os.path.join(cls.root, "diar_streaming_sortformer_4spk-v2.1.nemo"),
                                       synthetic_sortformer.model_config(cls.shape), cls.weights, None)
        cls.folder = convert(path, os.path.join(cls.root, "models"))
        cls.network = sortformer_reference.Network(cls.weights, cls.shape.layers, cls.shape.tf_layers)

    def test_a_folder_per_preset_with_its_geometry_and_one_saved_network(self) -> None:
        self.assertEqual(self.folder, os.path.join(self.root, "models", "sortformer", "v3", "fp16"))
        self.assertEqual(sorted(os.listdir(self.folder)), V21_FOLDERS)
        # The preset's geometry, not the checkpoint's training values (chunks of 188, no FIFO).
        cases = {"Sortformer_v2.1.mlmodelc": (6, 1, 7, 40, 188),
                 "SortformerNvidiaLow_v2.1.mlmodelc": (6, 1, 7, 188, 188),
                 "SortformerNvidiaHigh_v2.1.mlmodelc": (340, 1, 40, 40, 188),
                 "SortformerEfficient_v2.1.mlmodelc": (25, 1, 7, 40, 188)}
        keys = SORTFORMER.metadata
        for name, (chunk, left, right, fifo, cache) in cases.items():
            with self.subTest(name):
                with open(os.path.join(self.folder, name, "model.json"), encoding="utf-8") as f:
                    description = json.load(f)
                metadata = description["metadata"]
                self.assertEqual([metadata[k] for k in (keys.chunkLen, keys.chunkLeftContext, keys.chunkRightContext,
                                                        keys.fifoLen, keys.spkcacheLen)],
                                 [str(v) for v in (chunk, left, right, fifo, cache)])
                shapes = {feature["name"]: feature["shape"] for feature in description["inputs"]}
                self.assertEqual(shapes, {"chunk": [1, (chunk + left + right) * 8, 128], "chunk_lengths": [1],
                                          "spkcache": [1, cache, 512], "spkcache_lengths": [1],
                                          "fifo": [1, fifo, 512], "fifo_lengths": [1]})
        archives = {os.stat(os.path.join(self.folder, name, "model.pt")).st_ino for name in V21_FOLDERS}
        self.assertEqual(len(archives), 1, "one network, linked into every folder")

    def test_the_streaming_step_computes_the_publishers_step(self) -> None:
        model, description = load(self.folder, "Sortformer_v2.1.mlmodelc")
        model.prepare_constants()
        generator = torch.Generator().manual_seed(5)
        # (cache rows, FIFO rows, chunk frames): the first chunk, a chunk with both contexts,
        # a tail chunk with a partial core, a chunk of one frame.
        for cached, queued, frames in [(0, 0, 104), (20, 7, 112), (60, 40, 30), (3, 0, 1)]:
            with self.subTest(cached=cached, queued=queued, frames=frames):
                chunk = torch.randn(1, 112, 128, generator=generator) * 3 - 8
                spkcache = torch.randn(1, 188, 512, generator=generator)
                fifo = torch.randn(1, 40, 512, generator=generator)
                out = model({"chunk": chunk, "chunk_lengths": int32(frames), "spkcache": spkcache,
                             "spkcache_lengths": int32(cached), "fifo": fifo, "fifo_lengths": int32(queued)})
                check_against_description(self, description, out)
                # Rows past the lengths are never read: the publisher's step gets none.
                expected, embeddings = self.network.step(chunk[0, :frames], spkcache[0, :cached], fifo[0, :queued])
                self.assertEqual(int(out["chunk_pre_encoder_lengths_out"]), embeddings.shape[0])
                self.assertEqual(list(out["speaker_preds_out"].shape), [1, cached + queued + embeddings.shape[0], 4])
                torch.testing.assert_close(out["chunk_pre_encoder_embs_out"][0], embeddings,
                                           atol=FLOAT_TOLERANCE, rtol=FLOAT_TOLERANCE)
                torch.testing.assert_close(out["speaker_preds_out"][0], expected, atol=FLOAT_TOLERANCE, rtol=0)

    def test_the_offline_model_computes_the_publishers_full_context_forward(self) -> None:
        model, description = load(self.folder, "SortformerOffline_v2.1.mlmodelc")
        model.prepare_constants()
        generator = torch.Generator().manual_seed(6)
        mel = torch.randn(1, 128, 3072, generator=generator) * 3 - 8
        for frames in (3072, 405, 0):
            with self.subTest(frames=frames):
                window = mel.clone()
                window[:, :, frames:] = 0.0  # as the diarizer fills a short window
                out = model({"mel": window, "mel_length": int32(frames)})
                check_against_description(self, description, out)
                self.assertTrue(bool(torch.isfinite(out["speaker_preds"]).all()))
                if frames:
                    expected = self.network.full_context(mel[0], frames)
                    torch.testing.assert_close(out["speaker_preds"][0, :expected.shape[0]], expected,
                                               atol=FLOAT_TOLERANCE, rtol=0)


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="sortformer-refusals-")
        cls.shape = synthetic_sortformer.Shape(layers=1, tf_layers=1)
        cls.config = synthetic_sortformer.model_config(cls.shape)
        cls.weights = synthetic_sortformer.state_dict(cls.shape, seed=2)

    def variant(self, **changes) -> dict:
        return synthetic.changed_config(self.config, **changes)

    def test_each_refusal_names_its_cause_and_leaves_nothing(self) -> None:
        v1 = synthetic_sortformer.offline_v1_config(self.shape)
        v1_weights = dict(self.weights, **{"preprocessor.featurizer.fb": torch.zeros(1, 80, 257),
                                           "encoder.pre_encode.out.weight": torch.zeros(512, 64 * 10)})
        no_layer = {k: v for k, v in self.weights.items() if not k.startswith("transformer_encoder.layers.0.")}
        cases = [
            ("the offline v1 release", "diar_sortformer_4spk-v1.nemo", (v1, v1_weights), [],
             "the offline v1 release (80 bands, normalised per feature) does not fit"),
            ("three speakers", "x-v2.nemo", (self.variant(max_num_of_spks=3), self.weights), [],
             "max_num_of_spks is 3; the diarizers track 4 speaker slots"),
            ("a pre-LN Transformer", "x-v2.nemo", (self.variant(transformer_encoder__pre_ln=True), self.weights), [],
             "transformer_encoder.pre_ln is True"),
            ("other cache constants", "x-v2.nemo",
             (self.variant(sortformer_modules__scores_boost_latest=0.1), self.weights), [],
             "sortformer_modules.scores_boost_latest is 0.1; the diarizers compress the speaker cache with 0.05"),
            ("a missing layer", "x-v2.nemo", (self.config, no_layer), [],
             "transformer_encoder.num_layers is 1 but the weights hold 0 Transformer layers"),
            ("no version in the name", "sortformer.nemo", (self.config, self.weights), [],
             "cannot tell the Sortformer release from the name sortformer.nemo; name it with --version v2 or v2.1"),
            ("a Parakeet version", "x-v2.nemo", (self.config, self.weights), ["--version", "v3"],
             "Sortformer version 'v3' (supported: v2, v2.1)"),
        ]
        for name, file_name, (config, weights), options, message in cases:
            with self.subTest(name):
                path = synthetic.write_archive(os.path.join(self.root, file_name), config, weights, None)
                models = os.path.join(self.root, "refused-" + name.replace(" ", "-"))
                with mock.patch("sys.stderr") as stderr:
                    self.assertEqual(cli.main([path, "--models-dir", models, "--kind", "sortformer", *options]), 1)
                printed = "".join(call.args[0] for call in stderr.write.call_args_list)
                self.assertIn(message, printed)
                self.assertEqual(printed.count("\n"), 1, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_the_archive_tells_its_kind(self) -> None:
        untargeted = {k: v for k, v in self.config.items() if k != "target"}
        cases = [("by its class", self.config, cli.NAMES.sortformer),
                 ("by its fields", untargeted, cli.NAMES.sortformer),
                 ("another family", synthetic.model_config(synthetic.Shape(layers=1)), cli.NAMES.parakeet)]
        for name, config, kind in cases:
            with self.subTest(name):
                path = synthetic.write_archive(os.path.join(self.root, "kind.nemo"), config, {}, None)
                self.assertEqual(cli.choose_kind(path, None).name, kind)

    def test_a_v2_release_writes_its_three_presets_only(self) -> None:
        path = synthetic.write_archive(os.path.join(self.root, "diar_streaming_sortformer_4spk-v2.nemo"),
                                       self.config, self.weights, None)
        folder = convert(path, os.path.join(self.root, "v2-models"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(["Sortformer_v2.mlmodelc", "SortformerNvidiaHigh_v2.mlmodelc",
                                                             "SortformerNvidiaLow_v2.mlmodelc"]))
        # Staged in the models folder and renamed into place: nothing else is left there.
        self.assertEqual(os.listdir(os.path.join(self.root, "v2-models")), ["sortformer"])
        # Again without --force: refused before any folder is touched.
        stamps = {name: os.stat(os.path.join(folder, name)).st_ino for name in os.listdir(folder)}
        with mock.patch("sys.stderr") as stderr:
            self.assertEqual(cli.main([path, "--models-dir", os.path.join(self.root, "v2-models")]), 1)
        self.assertIn("already exists; remove it or convert with --force",
                      "".join(call.args[0] for call in stderr.write.call_args_list))
        self.assertEqual({name: os.stat(os.path.join(folder, name)).st_ino for name in os.listdir(folder)}, stamps)


class StoppedRuns(unittest.TestCase):
    """The folders are staged in the models folder itself: a stopped run leaves no staging
    there, a killed one's is swept by the next start, and the folders already finished stay
    whole."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="sortformer-stopped-")
        cls.checkpoint = synthetic_sortformer.write_checkpoint(
            os.path.join(cls.root, "diar_streaming_sortformer_4spk-v2.1.nemo"),
            synthetic_sortformer.Shape(layers=1, tf_layers=1), seed=3)

    def stopped_after_the_first_folder(self, models: str, sig: int) -> int:
        with subprocess.Popen(converter_command(self.checkpoint, "--models-dir", models, "--progress"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as process:
            for line in process.stdout:
                if line.strip() == "progress 0.52":  # the first of five folders is in place
                    break
            process.send_signal(sig)
            process.stdout.read()
            return process.wait()

    def finished_folders(self, models: str) -> list:
        folder = os.path.join(models, "sortformer", "v3", "fp16")
        names = sorted(os.listdir(folder))
        for name in names:
            self.assertEqual(sorted(os.listdir(os.path.join(folder, name))), ["model.json", "model.pt"], name)
        return names

    def test_a_stopped_run_leaves_its_finished_folders_and_nothing_else(self) -> None:
        models = os.path.join(self.root, "terminated")
        self.assertEqual(self.stopped_after_the_first_folder(models, signal.SIGTERM), 128 + signal.SIGTERM)
        self.assertEqual(os.listdir(models), ["sortformer"])
        self.assertGreaterEqual(len(self.finished_folders(models)), 1)

    def test_the_next_start_sweeps_what_a_killed_run_left(self) -> None:
        models = os.path.join(self.root, "killed")
        self.stopped_after_the_first_folder(models, signal.SIGKILL)
        self.assertLessEqual(len([e for e in os.listdir(models) if ".partial-" in e]), 1)
        code, _ = run_cli([os.path.join(self.root, "missing.nemo"), "--models-dir", models])
        self.assertEqual(code, 1)
        self.assertEqual(os.listdir(models), ["sortformer"])
        self.assertGreaterEqual(len(self.finished_folders(models)), 1)


if __name__ == "__main__":
    unittest.main()
