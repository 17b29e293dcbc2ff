"""The converted front end against the NumPy one written from its formulas, and the converted
front end and encoder on a recording bare and zero-padded to the application's 15 s window:
the valid frames, and the tokens a greedy decode takes from them, must not depend on the
padding."""
from __future__ import annotations

import json
import os
import unittest

import numpy as np
import torch

import reference
import synthetic_checkpoint as synthetic
from class_folder import class_folder
from model_convert.parakeet.convert import convert

torch.set_num_threads(2)

WINDOW_SAMPLES = 240000  # the application's window: 15 s at 16 kHz
HOP = 160
# float32 graphs against the float64 formulas, on features normalized to unit spread.
FEATURE_TOLERANCE = 2e-3
# The same float32 graph on the same valid frames, with and without padding after them.
PADDING_TOLERANCE = 1e-5


def load(folder: str, name: str):
    with open(os.path.join(folder, name, "model.json"), encoding="utf-8") as f:
        description = json.load(f)
    return torch.jit.load(os.path.join(folder, name, "model.pt")), description


def sweep(count: int, rng: np.random.Generator) -> np.ndarray:
    """A loud rising sine sweep over the whole band: its energy sits in few bins, so the log
    spectrum swings far and any sample read from the wrong place shows."""
    t = np.arange(count) / 16000.0
    return (0.5 * np.sin(2 * np.pi * (50.0 * t + 3000.0 * t * t / max(t[-1], 1e-3)))
            + 1e-3 * rng.standard_normal(count)).astype(np.float32)


def speech_like(count: int, rng: np.random.Generator) -> np.ndarray:
    """Voiced stretches (harmonics of a wandering pitch under a syllable-rate envelope)
    between quiet gaps, with a little noise; it runs at full level up to its last sample."""
    t = np.arange(count) / 16000.0
    pitch = 120.0 + 30.0 * np.sin(2 * np.pi * 0.7 * t)
    phase = 2 * np.pi * np.cumsum(pitch) / 16000.0
    voiced = sum(np.sin(k * phase) / k for k in range(1, 12))
    envelope = 0.5 + 0.5 * np.sin(2 * np.pi * 4.0 * t + 1.0)
    return (0.2 * envelope * voiced + 0.01 * rng.standard_normal(count)).astype(np.float32)


class ConvertedSets(unittest.TestCase):
    """One two-layer v3 checkpoint, converted with float32 and int8 encoders and with the
    older front end."""

    root = ""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="framing-test-")
        cls.shape = synthetic.Shape(layers=2)
        cls.weights = synthetic.state_dict(cls.shape, seed=11)
        path = synthetic.write_archive(os.path.join(cls.root, "v3.nemo"), synthetic.model_config(cls.shape),
                                       cls.weights, synthetic.sentencepiece_model(synthetic.pieces(8192)))
        cls.sets = {
            "float32": convert(path, os.path.join(cls.root, "float"), precision="float32"),
            "int8": convert(path, os.path.join(cls.root, "int8")),
            "reflect": convert(path, os.path.join(cls.root, "reflect"), precision="float32",
                               framing="reflect_padded"),
        }

    def model(self, kind: str, name: str):
        return load(self.sets[kind], name)[0]


def preprocess(preprocessor, samples: np.ndarray, valid: int):
    return preprocessor({"audio_signal": torch.from_numpy(samples)[None],
                         "audio_length": torch.tensor([valid], dtype=torch.int32)})


class FrontEndFormulas(ConvertedSets):

    def test_converted_front_end_matches_the_formulas(self) -> None:
        rng = np.random.default_rng(5)
        # (signal, buffer length, valid length): whole hops and not, the signal up to the
        # buffer's end, a tail after the valid length that must be ignored, and the shortest.
        cases = [
            ("sweep filling a whole number of hops", sweep(16000, rng), 16000),
            ("sweep filling a part hop", sweep(16037, rng), 16037),
            ("speech with loud samples after the valid end", speech_like(20000, rng), 12345),
            ("speech ending on a hop, loud samples after", speech_like(20000, rng), 12800),
        ]
        # Mirroring needs more samples than half a frame: only the zero-padded front end
        # takes buffers this short.
        short = [("two hops", sweep(320, rng), 320), ("one hop and a bit", sweep(161, rng), 161)]
        for framing, kind, cases in (("zero_padded", "float32", cases + short),
                                     ("reflect_padded", "reflect", cases)):
            preprocessor = self.model(kind, "Preprocessor.mlmodelc")
            for name, samples, valid in cases:
                with self.subTest(framing=framing, case=name):
                    out = preprocess(preprocessor, samples, valid)
                    expected, count = reference.front_end(samples, valid, framing=framing)
                    self.assertEqual(int(out["mel_length"]), count)
                    self.assertEqual(tuple(out["mel"].shape), (1,) + expected.shape)
                    np.testing.assert_allclose(out["mel"][0].numpy(), expected, atol=FEATURE_TOLERANCE, rtol=0)

    def test_audio_shorter_than_a_hop_gives_no_frames(self) -> None:
        preprocessor = self.model("float32", "Preprocessor.mlmodelc")
        for valid in (0, 1, 159):
            with self.subTest(valid=valid):
                out = preprocess(preprocessor, sweep(2000, np.random.default_rng(1)), valid)
                self.assertEqual(int(out["mel_length"]), 0)
                self.assertTrue(bool((out["mel"] == 0).all()))

    def test_each_model_declares_the_front_end_it_was_written_with(self) -> None:
        for kind, framing in (("float32", "zero_padded"), ("int8", "zero_padded"), ("reflect", "reflect_padded")):
            for name in ("Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"):
                with self.subTest(set=kind, model=name):
                    _, description = load(self.sets[kind], name)
                    self.assertEqual(description["metadata"]["front_end"], framing)


class PaddingInvariance(ConvertedSets):
    """3 s, 7.3 s and 14.9 s of audio, bare and padded with zeros to 15 s."""

    LENGTHS = (48000, 116800, 238400)

    def frames(self, kind: str, samples: np.ndarray, valid: int):
        features = preprocess(self.model(kind, "Preprocessor.mlmodelc"), samples, valid)
        out = self.model(kind, "Encoder.mlmodelc")(features)
        length = int(out["encoder_length"])
        return out["encoder"][0, :, :length], length

    def greedy_tokens(self, kind: str, frames: torch.Tensor):
        """A greedy token-and-duration decode of the frames: (frame, token) pairs."""
        decoder = self.model(kind, "Decoder.mlmodelc")
        joint = self.model(kind, "JointDecisionv3.mlmodelc")
        blank = 8192
        h = torch.zeros(2, 1, 640)
        state = {"h_out": h, "c_out": torch.zeros_like(h)}

        def predict(token: int):
            return decoder({"targets": torch.tensor([[token]], dtype=torch.int32),
                            "target_length": torch.tensor([1], dtype=torch.int32),
                            "h_in": state["h_out"], "c_in": state["c_out"]})

        state = predict(blank)
        tokens, frame, emitted_here = [], 0, 0
        while frame < frames.size(1):
            decision = joint({"encoder_step": frames[:, frame].reshape(1, -1, 1), "decoder_step": state["decoder"]})
            token, duration = int(decision["token_id"]), int(decision["duration"])
            if token != blank:
                tokens.append((frame, token))
                state = predict(token)
                emitted_here += 1
            if duration == 0 and token != blank and emitted_here < 10:
                continue
            frame, emitted_here = frame + max(duration, 1), 0
        return tokens

    def test_valid_frames_do_not_depend_on_padding(self) -> None:
        rng = np.random.default_rng(9)
        decoded = 0
        for valid in self.LENGTHS:
            samples = speech_like(valid, rng)
            padded = np.zeros(WINDOW_SAMPLES, dtype=np.float32)
            padded[:valid] = samples
            for kind in ("float32", "int8"):
                with self.subTest(seconds=valid / 16000, precision=kind):
                    bare, bare_length = self.frames(kind, samples, valid)
                    windowed, windowed_length = self.frames(kind, padded, valid)
                    self.assertEqual(windowed_length, bare_length)
                    self.assertEqual(bare_length, -(-valid // 1280))
                    scale = float(bare.abs().max())
                    difference = float((windowed - bare).abs().max()) / scale
                    # int8 quantizes the same rows with the same ranges, so it holds too.
                    self.assertLess(difference, PADDING_TOLERANCE)
                    if kind == "float32":
                        tokens = self.greedy_tokens(kind, bare)
                        self.assertEqual(self.greedy_tokens(kind, windowed), tokens)
                        decoded += len(tokens)
        self.assertGreater(decoded, 0)  # the comparison of tokens means something

    def test_padded_frames_after_the_valid_ones_are_zero(self) -> None:
        samples = np.zeros(WINDOW_SAMPLES, dtype=np.float32)
        samples[:48000] = speech_like(48000, np.random.default_rng(2))
        features = preprocess(self.model("int8", "Preprocessor.mlmodelc"), samples, 48000)
        out = self.model("int8", "Encoder.mlmodelc")(features)
        self.assertEqual(tuple(out["encoder"].shape), (1, 1024, 188))
        self.assertTrue(bool((out["encoder"][0, :, int(out["encoder_length"]):] == 0).all()))


if __name__ == "__main__":
    unittest.main()
