"""The streaming kind: synthetic checkpoints of the end-of-utterance and English layouts are
converted, their stages are driven window by window as the recognizers drive them (a shorter
first window with nothing before it, then the last mel frames of the window before, the caches
handed on) and compared with the publisher's streaming step recomputed plainly; every value the
data sheet left unconfirmed is refused in one line when the recognizers cannot run it."""
from __future__ import annotations

import contextlib
import io
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import wave
from typing import Dict, List, Tuple
from unittest import mock

import numpy as np
import torch

import streaming_reference as reference
import synthetic_checkpoint as common
import synthetic_streaming as synthetic
from class_folder import class_folder
from model_convert import cli
from model_convert.contract import COMPILED_MODEL, STREAMING
from model_convert.streaming.settings import EOU_CHUNKS, ENCODER_FRAME_MS, NEMOTRON_CHUNKS, accepted_context

torch.set_num_threads(2)

SPEECH = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav"
EOU_TOKEN = 1024
# The int8 encoder's chunks against the float steps: the relative L2 error of all frames.
INT8_RELATIVE_ERROR = 0.05


def speech(seconds: float) -> np.ndarray:
    if not os.path.exists(SPEECH):
        raise unittest.SkipTest(f"{SPEECH} (Debian's pocketsphinx-testdata) is not installed")
    with wave.open(SPEECH) as f:
        samples = np.frombuffer(f.readframes(f.getnframes()), dtype=np.int16).astype(np.float32) / 32768.0
    return samples[:int(seconds * 16000)]


def run_cli(args: List[str]) -> Tuple[int, str]:
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = cli.main(args)
    return code, err.getvalue()


def load(folder: str, name: str) -> torch.jit.ScriptModule:
    return torch.jit.load(os.path.join(folder, name, COMPILED_MODEL.archive))


def zeros(folder: str, model: str, feature: str) -> torch.Tensor:
    with open(os.path.join(folder, model, COMPILED_MODEL.description), encoding="utf-8") as f:
        declared = {entry["name"]: entry for entry in json.load(f)["inputs"]}[feature]
    dtype = torch.int32 if declared["type"] == COMPILED_MODEL.types.int32 else torch.float32
    return torch.zeros(declared["shape"], dtype=dtype)


def eou_windows(folder: str, mel: torch.Tensor, windows: int, last: int = 0) -> List[torch.Tensor]:
    """The end-of-utterance encoder over `windows` windows of mel [F, N], as the recognizer
    calls it: a first window one encoder frame short of a chunk, then whole chunks; with
    `last`, a last window of that many frames."""
    names, encoder = STREAMING.eou.features, STREAMING.eou.encoder
    model = load(folder, encoder)
    chunk = int(os.path.basename(folder)[:-len(STREAMING.chunkFolderSuffix)]) // 10
    state = {names.preCache: zeros(folder, encoder, names.preCache),
             names.cacheLastChannel: zeros(folder, encoder, names.cacheLastChannel),
             names.cacheLastTime: zeros(folder, encoder, names.cacheLastTime),
             names.cacheLastChannelLen: zeros(folder, encoder, names.cacheLastChannelLen)}
    outputs, start = [], 0
    for k in range(windows + (1 if last else 0)):
        size = last if k == windows else (chunk - 7 if k == 0 else chunk)
        window = mel[:, start:start + size].unsqueeze(0)
        start += size
        out = model({names.audioSignal: window, names.audioLength: torch.tensor([size], dtype=torch.int32), **state})
        state = {names.preCache: out[names.newPreCache], names.cacheLastChannel: out[names.newCacheLastChannel],
                 names.cacheLastTime: out[names.newCacheLastTime],
                 names.cacheLastChannelLen: out[names.newCacheLastChannelLen]}
        outputs.append(out[names.encodedOutput][0])
    return outputs


def english_chunks(folder: str, mel: torch.Tensor, chunks: int, last: int = 0) -> List[torch.Tensor]:
    """The English encoder as the recognizer calls it, with the geometry of the folder's
    metadata: a first chunk alone, then each chunk after the last mel frames of the one before;
    with `last`, a last chunk of that many frames."""
    names, encoder = STREAMING.nemotron.features, STREAMING.nemotron.encoder
    with open(os.path.join(folder, STREAMING.nemotron.metadata), encoding="utf-8") as f:
        metadata = json.load(f)
    keys = STREAMING.nemotron.metadataKeys
    model = load(folder, encoder)
    state = {names.cacheChannel: zeros(folder, encoder, names.cacheChannel),
             names.cacheTime: zeros(folder, encoder, names.cacheTime),
             names.cacheLen: zeros(folder, encoder, names.cacheLen)}
    outputs, start, cached = [], 0, None
    for k in range(chunks + (1 if last else 0)):
        size = last if k == chunks else (metadata[keys.firstChunkMelFrames] if k == 0 else metadata[keys.chunkMelFrames])
        chunk = mel[:, start:start + size].unsqueeze(0)
        start += size
        window = chunk if cached is None else torch.cat([cached, chunk], dim=2)
        cached = chunk[:, :, -metadata[keys.preEncodeCache]:]
        out = model({names.mel: window, names.melLength: torch.tensor([window.shape[2]], dtype=torch.int32),
                     **state})
        state = {names.cacheChannel: out[names.cacheChannelOut], names.cacheTime: out[names.cacheTimeOut],
                 names.cacheLen: out[names.cacheLenOut]}
        outputs.append(out[names.encoded][0])
    return outputs


def eou_tokens(folder: str, frames: torch.Tensor) -> List[Tuple[int, int]]:
    """The recognizer's greedy decode over the converted decoder and joint: at most two
    symbols a frame, the end-of-utterance token ends its frame without being emitted."""
    names = STREAMING.eou.features
    decoder, joint = load(folder, STREAMING.eou.decoder), load(folder, STREAMING.eou.joint)
    h = zeros(folder, STREAMING.eou.decoder, names.hiddenIn)
    c = torch.zeros_like(h)
    token, emitted = 1026, []
    for t in range(frames.shape[1]):
        for _ in range(2):
            out = decoder({names.targets: torch.tensor([[token]], dtype=torch.int32),
                           names.targetLength: torch.tensor([1], dtype=torch.int32), names.hiddenIn: h,
                           names.cellIn: c})
            best = int(joint({names.encoderStep: frames[:, t].reshape(1, -1, 1),
                              names.decoderStep: out[names.decoder]})[names.tokenId][0])
            if best in (1026, EOU_TOKEN):
                break
            emitted.append((best, t))
            token, h, c = best, out[names.hiddenOut], out[names.cellOut]
    return emitted


def english_tokens(folder: str, frames: torch.Tensor, blank: int) -> List[Tuple[int, int]]:
    names = STREAMING.nemotron.features
    decoder, joint = load(folder, STREAMING.nemotron.decoder), load(folder, STREAMING.nemotron.joint)
    h = zeros(folder, STREAMING.nemotron.decoder, names.hiddenIn)
    c = torch.zeros_like(h)
    token, emitted = blank, []
    for t in range(frames.shape[1]):
        for _ in range(10):
            out = decoder({names.token: torch.tensor([[token]], dtype=torch.int32),
                           names.tokenLength: torch.tensor([1], dtype=torch.int32), names.hiddenIn: h,
                           names.cellIn: c})
            logits = joint({names.encoder: frames[:, t].reshape(1, -1, 1), names.decoder: out[names.decoderOut]})
            best = int(torch.argmax(logits[names.logits].reshape(-1)))
            if best == blank:
                break
            emitted.append((best, t))
            token, h, c = best, out[names.hiddenOut], out[names.cellOut]
    return emitted


class ConvertedStagesFollowThePublisher(unittest.TestCase):
    """Window by window, the converted encoder computes the publisher's streaming steps: the
    end-of-utterance model's windows of one, two and eight of its 160 ms chunks each compute
    what as many 160 ms steps do; an English chunk is one step of its look-ahead, the 2240 ms
    chunk two 1120 ms steps."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="streaming-converter-")
        audio = speech(4.6)
        cls.audio = np.concatenate([audio, np.zeros(4000, dtype=np.float32)])

    def convert(self, name: str, shape: synthetic.StreamingShape, seed: int,
                options: Tuple[str, ...] = ()) -> Tuple[str, Dict[str, torch.Tensor]]:
        checkpoint = synthetic.write_checkpoint(os.path.join(self.root, name + ".nemo"), shape, seed=seed)
        models = os.path.join(self.root, name)
        code, printed = run_cli([checkpoint, "--models-dir", models, *options])
        self.assertEqual(code, 0, printed)
        return models, synthetic.state_dict(shape, seed=seed)

    def mel(self, weights: Dict[str, torch.Tensor]) -> np.ndarray:
        return reference.front_end(self.audio, weights["preprocessor.featurizer.window"].numpy(),
                                   weights["preprocessor.featurizer.fb"][0].numpy())

    def assertClose(self, ours: torch.Tensor, theirs: torch.Tensor) -> None:
        self.assertEqual(ours.shape, theirs.shape)
        scale = float(theirs.abs().max())
        self.assertLess(float((ours - theirs).abs().max()), 1e-4 * max(scale, 1.0))

    def test_end_of_utterance_windows(self) -> None:
        shape = synthetic.StreamingShape()
        models, weights = self.convert("eou", shape, seed=31)
        features = self.mel(weights)
        mel = torch.from_numpy(features).float()
        # Sixteen 160 ms steps of the publisher: two encoder frames each.
        steps = reference.stream(weights, features, 1, 16, shape.layers, shape.left, shape.heads, shape.xscaling)
        theirs = torch.cat(steps, dim=1)
        tokens = reference.Transducer(weights, shape.pred_layers).decode(theirs, 2, stop_token=EOU_TOKEN)
        self.assertTrue(tokens, "the synthetic model emits some tokens on speech")
        for chunk_ms, windows in ((160, 16), (320, 8), (1280, 2)):
            with self.subTest(chunk_ms=chunk_ms):
                folder = os.path.join(models, STREAMING.eou.folder, f"{chunk_ms}ms")
                ours = torch.cat(eou_windows(folder, mel, windows), dim=1)
                self.assertClose(ours, theirs)
                self.assertEqual(eou_tokens(folder, ours), tokens)

    def test_english_chunks(self) -> None:
        # The sheet's unconfirmed encoder options both ways: biases and input scaling with a
        # layer norm in the convolution, then neither with a batch norm.
        variants = (synthetic.StreamingShape.english(),
                    synthetic.StreamingShape.english(use_bias=False, xscaling=False, layer_norm=False))
        for index, shape in enumerate(variants):
            models, weights = self.convert(f"english-{index}", shape, seed=12 + index, options=("--encoder", "float32"))
            features = self.mel(weights)
            mel = torch.from_numpy(features).float()
            # The 2240 ms chunks are two of the publisher's 1120 ms steps each.
            for chunk_ms, lookahead, chunks, steps in ((560, 6, 8, 8), (1120, 13, 4, 4), (2240, 13, 2, 4)):
                with self.subTest(variant=index, chunk_ms=chunk_ms):
                    folder = os.path.join(models, STREAMING.nemotron.folder, f"{chunk_ms}ms")
                    steps = reference.stream(weights, features, lookahead, steps, shape.layers, shape.left,
                                             shape.heads, shape.xscaling)
                    theirs = torch.cat(steps, dim=1)
                    ours = torch.cat(english_chunks(folder, mel, chunks), dim=1)
                    self.assertClose(ours, theirs)
                    self.assertEqual(english_tokens(folder, ours, shape.vocab_size),
                                     reference.Transducer(weights, shape.pred_layers).decode(theirs, 10))

    def test_a_streams_last_chunk_runs_at_its_true_length(self) -> None:
        # The stream ends inside a chunk: the publisher runs that chunk at its true length,
        # and its encoder frames are those of the true-length step: ceil(frames / 8) of them
        # after the pre-encode frames, one more than ceil((frames - 1) / 8) for a first chunk.
        # A stream shorter than its first chunk, a single frame, a chunk short of one frame.
        eou, english = synthetic.StreamingShape(layers=2), synthetic.StreamingShape.english(layers=2)
        for family, shape, chunk_ms, lookahead, calls, options in (
                ("eou", eou, 160, 1, eou_windows, ()),
                ("english", english, 560, 6, english_chunks, ("--encoder", "float32"))):
            models, weights = self.convert(f"tail-{family}", shape, seed=41,
                                           options=("--chunk-ms", str(chunk_ms), *options))
            features = self.mel(weights)
            mel = torch.from_numpy(features).float()
            folder = os.path.join(models, STREAMING.eou.folder if family == "eou" else STREAMING.nemotron.folder,
                                  f"{chunk_ms}ms")
            chunk = chunk_ms // 10
            for whole, last in ((0, 5), (3, 1), (3, 11), (2, chunk - 1)):
                with self.subTest(family=family, whole=whole, last=last):
                    theirs = reference.stream(weights, features, lookahead, whole, shape.layers, shape.left,
                                              shape.heads, shape.xscaling, last=last)
                    ours = calls(folder, mel, whole, last=last)
                    self.assertEqual(ours[-1].shape[1], -(-(last - 1) // 8) + 1 if whole == 0 else -(-last // 8))
                    self.assertClose(torch.cat(ours, dim=1), torch.cat(theirs, dim=1))

    def test_english_int8_encoder(self) -> None:
        # The default: every matrix of the encoder in int8, the chunks close to the publisher's
        # float steps (int8 weights and inputs quantized on the fly by their range).
        shape = synthetic.StreamingShape.english()
        models, weights = self.convert("english-int8", shape, seed=12)
        features = self.mel(weights)
        mel = torch.from_numpy(features).float()
        for chunk_ms, lookahead, chunks, steps in ((560, 6, 8, 8), (2240, 13, 2, 4)):
            with self.subTest(chunk_ms=chunk_ms):
                folder = os.path.join(models, STREAMING.nemotron.folder, f"{chunk_ms}ms")
                encoder = load(folder, STREAMING.nemotron.encoder)
                matrices = [name for name, value in encoder.named_parameters()
                            if value.dim() == 2 and value.numel() > shape.d_model]
                self.assertEqual(matrices, [])
                theirs = torch.cat(reference.stream(weights, features, lookahead, steps, shape.layers, shape.left,
                                                    shape.heads, shape.xscaling), dim=1)
                ours = torch.cat(english_chunks(folder, mel, chunks), dim=1)
                relative = float((ours - theirs).norm() / theirs.norm())
                self.assertLess(relative, INT8_RELATIVE_ERROR)
                self.assertGreater(relative, 0.0)


class ConversionChoices(unittest.TestCase):
    """Which folders a conversion writes, where, and what it refuses."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="streaming-choices-")
        cls.eou = synthetic.write_checkpoint(os.path.join(cls.root, "eou.nemo"), synthetic.StreamingShape(layers=1),
                                             seed=21)
        cls.english = synthetic.write_checkpoint(os.path.join(cls.root, "english.nemo"),
                                                 synthetic.StreamingShape.english(layers=1, lookaheads=[13, 1]),
                                                 seed=22)

    def listing(self, folder: str) -> List[str]:
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_the_archive_names_its_kind_and_family(self) -> None:
        self.assertEqual(cli.choose_kind(self.eou, None).name, cli.NAMES.streaming)
        self.assertEqual(cli.choose_kind(self.english, None).name, cli.NAMES.streaming)
        parakeet = common.write_checkpoint(os.path.join(self.root, "parakeet.nemo"), common.Shape(layers=1), seed=2)
        self.assertEqual(cli.choose_kind(parakeet, None).name, cli.NAMES.parakeet)

    def test_folders_per_trained_chunk(self) -> None:
        models = os.path.join(self.root, "models")
        self.assertEqual(run_cli([self.english, "--models-dir", models])[0], 0)
        # Look-aheads 13 and 1: the 1120 ms chunks and the 2240 ms ones, two 1120 ms steps each.
        self.assertEqual(self.listing(os.path.join(models, STREAMING.nemotron.folder)), ["1120ms", "2240ms"])
        self.assertEqual(sorted(os.listdir(os.path.join(models, STREAMING.nemotron.folder, "1120ms"))),
                         sorted(["encoder", STREAMING.nemotron.decoder, STREAMING.nemotron.joint,
                                 STREAMING.nemotron.tokenizer, STREAMING.nemotron.metadata]))
        code, printed = run_cli([self.english, "--models-dir", models, "--chunk-ms", "560"])
        self.assertEqual(code, 1)
        self.assertIn("560 ms need the look-ahead 6, which the checkpoint was not trained for", printed)
        code, printed = run_cli([self.english, "--models-dir", models])
        self.assertEqual(code, 1)
        self.assertIn("already exists; remove it or convert with --force", printed)
        self.assertEqual(run_cli([self.eou, "--models-dir", models, "--chunk-ms", "320"])[0], 0)
        self.assertEqual(self.listing(os.path.join(models, STREAMING.eou.folder)), ["320ms"])
        code, printed = run_cli([self.eou, "--models-dir", models, "--chunk-ms", "640"])
        self.assertEqual(code, 1)
        self.assertIn("chunks of 640 ms; the end-of-utterance recognizer runs 160 ms, 320 ms, 1280 ms", printed)

    def test_a_killed_runs_staging_goes_with_the_next_run(self) -> None:
        models = os.path.join(self.root, "models-after-kill")
        family = os.path.join(models, STREAMING.nemotron.folder)
        os.makedirs(family)
        with subprocess.Popen(["true"]) as finished:  # its pid is no process's once it has ended
            finished.wait()
        dead = os.path.join(family, f".1120ms.partial-{finished.pid}-abcdefgh")
        running = os.path.join(family, f".560ms.partial-{os.getpid()}-abcdefgh")
        os.makedirs(dead)
        os.makedirs(running)
        self.assertEqual(run_cli([self.english, "--models-dir", models])[0], 0)
        self.assertEqual(self.listing(family), sorted(["1120ms", "2240ms", os.path.basename(running)]))

    def test_the_default_folder_is_where_each_recognizer_looks(self) -> None:
        home = os.path.join(self.root, "data-home")
        with mock.patch.dict(os.environ, {"XDG_DATA_HOME": home}):
            self.assertEqual(run_cli([self.eou, "--chunk-ms", "160"])[0], 0)
            self.assertEqual(run_cli([self.english, "--chunk-ms", "1120"])[0], 0)
        models = os.path.join(home, "Rivulet", "Models")
        self.assertTrue(os.path.isdir(os.path.join(models, STREAMING.eou.folder, STREAMING.eou.folder, "160ms")))
        self.assertTrue(os.path.isdir(os.path.join(models, STREAMING.nemotron.folder, "1120ms")))


class ChunkPresets(unittest.TestCase):
    """The recognizers' chunks are geometries the publisher's models accept: a look-ahead
    whose attention chunks tile the left context of 70 frames, and a chunk of whole attention
    chunks."""

    def test_every_preset_is_a_geometry_the_publisher_accepts(self) -> None:
        self.assertEqual([r for r in range(70) if accepted_context(70, r)], [0, 1, 4, 6, 9, 13, 34, 69])
        self.assertFalse(accepted_context(70, 27))
        for family, chunks in (("end-of-utterance", EOU_CHUNKS), ("English", NEMOTRON_CHUNKS)):
            for chunk_ms, lookahead in chunks.items():
                with self.subTest(family=family, chunk_ms=chunk_ms):
                    self.assertTrue(accepted_context(70, lookahead))
                    self.assertEqual(chunk_ms // ENCODER_FRAME_MS % (lookahead + 1), 0)
        self.assertEqual(sorted(NEMOTRON_CHUNKS), [560, 1120, 2240])


class UnconfirmedItems(unittest.TestCase):
    """Each value the data sheet could not confirm for the released models, read from the
    checkpoint and refused in one line when the recognizers cannot run it; nothing is left."""

    def test_each_unsupported_value_is_refused(self) -> None:
        root = tempfile.mkdtemp(prefix="streaming-unconfirmed-")
        self.addCleanup(shutil.rmtree, root, True)
        eou = synthetic.StreamingShape(layers=1)
        english = synthetic.StreamingShape.english(layers=1)
        no_eou_piece = synthetic.pieces(eou)
        no_eou_piece[EOU_TOKEN] = "<eou>"
        biased = synthetic.state_dict(synthetic.StreamingShape(layers=1, use_bias=True), seed=3)
        cases = [
            ("bias terms the config denies", eou, {}, biased, None, "encoder.use_bias is False but the checkpoint holds"),
            ("input scaling not a flag", english, {"encoder": {"xscaling": "yes"}}, None, None,
             "encoder.xscaling is 'yes'; true or false is needed"),
            ("no trained look-ahead the recognizer runs", english, {"encoder": {"att_context_size": [[70, 4]]}}, None,
             None, "trained for none of the recognizer's chunks"),
            ("end-of-utterance look-ahead", eou, {"encoder": {"att_context_size": [70, 4]}}, None, None,
             "trained for none of the recognizer's chunks"),
            ("a left context the publisher refuses", english, {"encoder": {"att_context_size": [[70, 13], [70, 27]]}},
             None, None, "[70, 27]: the left context is not a whole number of attention chunks of 28 frames"),
            ("unlimited left context", english, {"encoder": {"att_context_size": [-1, 13]}}, None, None,
             "the left attention context is -1"),
            ("regular attention", english, {"encoder": {"att_context_style": "regular"}}, None, None,
             "encoder.att_context_style is 'regular'"),
            ("non-causal subsampling", english, {"encoder": {"causal_downsampling": False}}, None, None,
             "encoder.causal_downsampling is False"),
            ("non-causal convolution", english, {"encoder": {"conv_context_size": None}}, None, None,
             "a causal convolution is needed"),
            ("normalised features", english, {"preprocessor": {"normalize": "per_feature"}}, None, None,
             "preprocessor.normalize is 'per_feature'"),
            ("token-and-duration joint", english, {"joint": {"num_extra_outputs": 5}}, None, None,
             "joint.num_extra_outputs is 5"),
            ("end-of-utterance vocabulary size", synthetic.StreamingShape(layers=1, vocab_size=1024), {}, None, None,
             "an end-of-utterance model with tokens 1024; the recognizer runs 1026"),
            ("end-of-utterance prediction layers", synthetic.StreamingShape(layers=1, pred_layers=2), {}, None, None,
             "decoder.prednet.pred_rnn_layers 2; the recognizer runs 1"),
            ("no end-of-utterance token", eou, {}, None, no_eou_piece, "whose token 1024 is not <EOU>"),
            ("LSTM layers the config miscounts", english, {"decoder": {"vocab_size": 1024, "blank_as_pad": True,
                                                                       "prednet": {"pred_hidden": 64,
                                                                                   "pred_rnn_layers": 3}}},
             None, None, "pred_rnn_layers is 3 but the weights hold 2 LSTM layers"),
        ]
        fb = synthetic.state_dict(english, seed=3)
        fb["preprocessor.featurizer.fb"] = fb["preprocessor.featurizer.fb"] * 1.5
        cases.append(("another mel filterbank", english, {}, fb, None, "mel filterbank"))
        for index, (name, shape, changes, weights, vocabulary, message) in enumerate(cases):
            with self.subTest(name):
                path = synthetic.write_checkpoint(os.path.join(root, f"case-{index}.nemo"), shape, seed=3,
                                                  config_changes=changes, weights=weights)
                if vocabulary is not None:
                    common.write_archive(path, synthetic.model_config(shape), synthetic.state_dict(shape, seed=3),
                                         common.sentencepiece_model(vocabulary))
                models = os.path.join(root, f"models-{index}")
                code, printed = run_cli([path, "--models-dir", models, "--kind", cli.NAMES.streaming])
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                self.assertEqual([files for _, _, files in os.walk(models) if files], [])


if __name__ == "__main__":
    unittest.main()
