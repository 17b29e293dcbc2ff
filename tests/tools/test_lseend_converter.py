"""The LS-EEND converter on synthetic checkpoints of the authors' layout: the converted model,
run one chunk at a time with its state passed from chunk to chunk as our diarizer runs it,
against the authors' streaming network written from the data sheet (one frame at a time, its
recurrent step), on real read speech at 8 kHz; the decoder state stays put on warm-up frames;
the folder holds every step with the sizes the diarizer reads; checkpoints it cannot use are
refused in one line."""
from __future__ import annotations

import json
import os
import unittest

import numpy as np
import torch

import lseend_reference as reference
import synthetic_lseend as synthetic
from class_folder import class_folder
from model_convert.errors import ConversionError
from model_convert.lseend.convert import convert
from test_diarizer_converter import description, run, run_cli, speech

torch.set_num_threads(2)

STEPS = ["100ms", "200ms", "300ms", "400ms", "500ms"]
DELAY = 9


def step_model(models: str, short: str, step: str) -> str:
    return os.path.join(models, "optimized", short, step, f"ls_eend_{short}_{step}.mlmodelc")


def read_speech_8k(seconds: float) -> np.ndarray:
    wide = speech(seconds)
    return 0.5 * (wide[0::2] + wide[1::2])


def zero_state(folder: str) -> dict:
    return {f["name"]: np.zeros(f["shape"], np.float32) for f in description(folder)["inputs"][2:]}


def stream(folder: str, mel: np.ndarray, frames: int) -> tuple:
    """Runs the model chunk by chunk over `frames` output frames, the first DELAY masked as
    warm-up, the state carried over; the kept probabilities in order, and the last state."""
    config = json.loads(description(folder)["metadata"]["config"])
    chunk = config["chunk_size"]
    padded = np.concatenate([np.zeros((7, 23)), mel, np.zeros((10 * (frames + chunk) + 7, 23))]).astype(np.float32)
    state = zero_state(folder)
    kept = []
    for first in range(0, frames, chunk):
        mask = np.array([0.0 if j < DELAY else 1.0 for j in range(first, first + chunk)], np.float32)
        window = padded[10 * first:10 * first + (chunk - 1) * 10 + 15][None]
        out = run(folder, dict(state, features=window, valid_mask=mask))
        state = {name: out[name + "_new"].numpy() for name in state}
        kept += [out["probs"][0, i] for i in range(chunk) if mask[i] and first + i < frames]
    return torch.stack(kept), state


class ConvertedLSEEND(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="lseend-converter-")
        cls.state = synthetic.state_dict(synthetic.SMALL, seed=7)
        path = os.path.join(cls.root, "ami.ckpt")
        torch.save(synthetic.training_checkpoint(cls.state), path)
        cls.models = convert(path, os.path.join(cls.root, "models"), variant="ami")
        cls.mel = reference.log_mel(read_speech_8k(3.0))

    def test_chunks_match_the_authors_stream(self) -> None:
        frames = len(self.mel) // 10
        network = reference.Reference(self.state, heads=4, speakers=4)
        spliced = reference.splice(self.mel, frames)
        expected = [p for p in (network.step(spliced[j]) for j in range(frames)) if p is not None]
        self.assertEqual(len(expected), frames - DELAY)
        want = torch.stack(expected).float()
        for step in ("100ms", "300ms", "500ms"):
            with self.subTest(step):
                got, _ = stream(step_model(self.models, "ami", step), self.mel, frames)
                self.assertEqual(list(got.shape), [frames - DELAY, 4])
                np.testing.assert_allclose(got.numpy(), want.numpy(), atol=2e-4)

    def test_warmup_frames_leave_the_decoder_state(self) -> None:
        folder = step_model(self.models, "ami", "300ms")
        state = zero_state(folder)
        window = self.mel[:35][None].astype(np.float32)
        rng = np.random.default_rng(1)
        state["dec_kv"] = rng.normal(size=state["dec_kv"].shape).astype(np.float32)
        state["dec_scale"][:] = 4.0
        for mask, decoder_moves in (([0, 0, 0], False), ([0, 1, 1], True)):
            with self.subTest(mask=mask):
                out = run(folder, dict(state, features=window, valid_mask=np.array(mask, np.float32)))
                moved = not np.allclose(out["dec_kv_new"].numpy(), state["dec_kv"])
                self.assertEqual(moved, decoder_moves)
                np.testing.assert_array_equal(out["dec_scale_new"].numpy(), 4.0 + sum(mask))
                # The encoder counts every frame.
                np.testing.assert_array_equal(out["enc_scale_new"].numpy(), 3.0)

    def test_folder_holds_every_step_with_its_sizes(self) -> None:
        self.assertEqual(self.models, os.path.join(self.root, "models", "ls-eend", "ami"))
        for chunk, step in enumerate(STEPS, start=1):
            with self.subTest(step):
                described = description(step_model(self.models, "ami", step))
                config = json.loads(described["metadata"]["config"])
                self.assertEqual(config, {
                    "chunk_size": chunk, "frame_duration_seconds": 0.1, "max_speakers": 4, "sample_rate": 8000,
                    "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 23, "context_size": 7,
                    "subsampling": 10, "conv_delay": 9, "n_units": 32, "n_heads": 4, "enc_n_layers": 2,
                    "dec_n_layers": 2, "conv_kernel_size": 15})
                shapes = {f["name"]: f["shape"] for f in described["inputs"] + described["outputs"]}
                self.assertEqual(shapes["features"], [1, (chunk - 1) * 10 + 15, 23])
                self.assertEqual(shapes["enc_conv_cache"], [2, 1, 15, 32])
                self.assertEqual(shapes["dec_kv_new"], [2, 6, 4, 8, 8])
                self.assertEqual(shapes["probs"], [1, chunk, 4])

    def test_checkpoints_it_cannot_use_are_refused_in_one_line(self) -> None:
        decaying = dict(self.state, **{"dec.layers.1.ret_pos1.decay": torch.full((4,), -0.03)})
        missing = {k: v for k, v in self.state.items() if not k.startswith("cnn.")}
        cases = [("a decaying retention", synthetic.training_checkpoint(decaying),
                  "holds a decay of"),
                 ("no CNN", synthetic.training_checkpoint(missing), "the checkpoint has no tensor 'cnn.weight'"),
                 ("no state dict", {"epoch": 3}, "'epoch', which is not a tensor")]
        for name, content, message in cases:
            with self.subTest(name):
                path = os.path.join(self.root, name.replace(" ", "-") + ".ckpt")
                torch.save(content, path)
                models = os.path.join(self.root, "models-" + name.replace(" ", "-"))
                code, printed = run_cli([path, "--kind", "lseend", "--variant", "dihard3", "--models-dir", models])
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])
        with self.assertRaisesRegex(ConversionError, "needs --variant"):
            convert(os.path.join(self.root, "ami.ckpt"), os.path.join(self.root, "no-variant"))

    def test_published_sizes_convert(self) -> None:
        path = synthetic.write_checkpoint(os.path.join(self.root, "dih3.ckpt"), synthetic.PUBLISHED, seed=8)
        models = convert(path, os.path.join(self.root, "published"), variant="dihard3")
        folder = step_model(models, "dih3", "100ms")
        config = json.loads(description(folder)["metadata"]["config"])
        self.assertEqual((config["n_units"], config["enc_n_layers"], config["max_speakers"], config["max_nspks"]),
                         (256, 4, 10, 12))
        out = run(folder, dict(zero_state(folder), features=np.zeros((1, 15, 23), np.float32),
                               valid_mask=np.ones(1, np.float32)))
        self.assertEqual(list(out["probs"].shape), [1, 1, 10])
        self.assertTrue(torch.isfinite(out["probs"]).all())


if __name__ == "__main__":
    unittest.main()
