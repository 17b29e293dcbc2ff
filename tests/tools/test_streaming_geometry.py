"""Our whole streaming run against the publisher's streaming, on the same weights and the same
recording: the recognizers (driven by streaming_run_dump, in pieces of several sizes) cut the
stream, compute its mel frames, feed the converted encoder with its caches and decode; the
reference computes the mel of the whole recording, chunks it as the publisher's streaming
buffer does (the end-of-utterance model in its 160 ms steps whatever our window, the English
model in steps of its look-ahead, the last chunk at its true length) and runs the streaming
step and the greedy decode written from the data sheet. Every encoder frame and every token must agree."""
from __future__ import annotations

import json
import os
import subprocess
import unittest
import wave
from typing import Dict, List

import numpy as np
import torch

import streaming_reference as reference
import synthetic_streaming as synthetic
from model_convert.contract import STREAMING
from model_convert.streaming.settings import EOU_CHUNKS, NEMOTRON_CHUNKS

torch.set_num_threads(2)

RECORDING = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"
EOU_TOKEN = 1024
# The recognizers' streaming front end runs in float32 with its own transform, the reference
# in float64: the encoder frames differ by a few millionths of their largest value.
TOLERANCE = 1e-4


def dump(family: str, folder: str, chunk_ms: int, piece: int) -> Dict:
    done = subprocess.run([os.environ["QUEDRA_STREAMING_RUN_DUMP"], family, folder, str(chunk_ms), RECORDING,
                           str(piece)], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def text_of(tokens: List[int], pieces: List[str]) -> str:
    return "".join(pieces[t] for t in tokens).replace("\u2581", " ").strip()


class StreamingRunFollowsThePublisher(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        home = os.environ.get("QUEDRA_CONVERTED_STREAMING_HOME")
        if not home or "QUEDRA_STREAMING_RUN_DUMP" not in os.environ:
            raise unittest.SkipTest("run by CTest, after the converter_writes_streaming fixture")
        if not os.path.exists(RECORDING):
            raise unittest.SkipTest(f"{RECORDING} (Debian's pocketsphinx-testdata) is not installed")
        cls.models = os.path.join(home, "Rivulet", "Models")
        cls.computed = {}

    def reference_frames(self, weights: Dict[str, torch.Tensor], shape: synthetic.StreamingShape, samples: int,
                         lookahead: int) -> torch.Tensor:
        """The publisher's steps over the recording, its last chunk at its true length. Runs
        that fed the recording in pieces of other sizes compare with the same frames, computed
        once."""
        key = (id(weights), samples, lookahead)
        if key not in self.computed:
            self.computed[key] = self.compute_reference_frames(weights, shape, samples, lookahead)
        return self.computed[key]

    def reference_decode(self, weights: Dict[str, torch.Tensor], shape: synthetic.StreamingShape,
                         frames: torch.Tensor, *arguments, **options) -> List:
        """The publisher's greedy decode of reference frames, once for each set of frames."""
        key = (id(frames), arguments, tuple(options.items()))
        if key not in self.computed:
            self.computed[key] = reference.Transducer(weights, shape.pred_layers).decode(frames, *arguments, **options)
        return self.computed[key]

    def compute_reference_frames(self, weights: Dict[str, torch.Tensor], shape: synthetic.StreamingShape,
                                 samples: int, lookahead: int) -> torch.Tensor:
        with wave.open(RECORDING) as f:
            audio = np.frombuffer(f.readframes(f.getnframes()), dtype=np.int16).astype(np.float32) / 32768.0
        self.assertEqual(len(audio), samples)
        mel = reference.front_end(audio, weights["preprocessor.featurizer.window"].numpy(),
                                  weights["preprocessor.featurizer.fb"][0].numpy())
        first, size = 1 + 8 * lookahead, 8 * (lookahead + 1)
        whole = 0 if mel.shape[1] < first else 1 + (mel.shape[1] - first) // size
        last = mel.shape[1] - (0 if whole == 0 else first + (whole - 1) * size)
        return torch.cat(reference.stream(weights, mel, lookahead, whole, shape.layers, shape.left, shape.heads,
                                          shape.xscaling, last=last), dim=1)

    def assertFramesClose(self, run: Dict, theirs: torch.Tensor) -> None:
        ours = torch.tensor([frame for window in run["windows"] for frame in window]).t()
        self.assertEqual(tuple(ours.shape), tuple(theirs.shape))
        scale = float(theirs.abs().max())
        self.assertLess(float((ours - theirs).abs().max()), TOLERANCE * scale)

    def test_end_of_utterance(self) -> None:
        _, shape, seed = synthetic.FIXTURES["eou"]
        weights = synthetic.state_dict(shape, seed=seed)
        pieces = synthetic.pieces(shape)
        for chunk_ms in EOU_CHUNKS:
            folder = os.path.join(self.models, STREAMING.eou.folder, STREAMING.eou.folder, f"{chunk_ms}ms")
            for piece in (160, 4099, 1 << 24):
                with self.subTest(chunk_ms=chunk_ms, piece=piece):
                    run = dump("eou", folder, chunk_ms, piece)
                    theirs = self.reference_frames(weights, shape, run["samples"], 1)
                    self.assertFramesClose(run, theirs)
                    tokens = [t for t, _ in self.reference_decode(weights, shape, theirs, 2, stop_token=EOU_TOKEN)]
                    self.assertTrue(tokens)
                    self.assertEqual(run["tokens"], tokens)
                    self.assertEqual(run["text"], text_of(tokens, pieces))

    def test_english(self) -> None:
        _, shape, seed = synthetic.FIXTURES["english"]
        weights = synthetic.state_dict(shape, seed=seed)
        for chunk_ms, lookahead in NEMOTRON_CHUNKS.items():
            folder = os.path.join(self.models, STREAMING.nemotron.folder, f"{chunk_ms}ms")
            for piece in (160, 4099, 1 << 24):
                with self.subTest(chunk_ms=chunk_ms, piece=piece):
                    run = dump("english", folder, chunk_ms, piece)
                    theirs = self.reference_frames(weights, shape, run["samples"], lookahead)
                    self.assertFramesClose(run, theirs)
                    emitted = self.reference_decode(weights, shape, theirs, 10)
                    self.assertTrue(emitted)
                    self.assertEqual(run["tokens"], [t for t, _ in emitted])
                    self.assertEqual(run["starts"], [frame * 0.08 for _, frame in emitted])


if __name__ == "__main__":
    unittest.main()
