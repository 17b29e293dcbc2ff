"""The Whisper converter against synthetic checkpoints of the published layouts: the written
stages compute what the checkpoint's networks compute, driven the way the decoding loop
drives them; both layouts give the same models; bad input is refused cleanly."""
from __future__ import annotations

import copy
import json
import os
import shutil
import tempfile
import time
import unittest
from typing import Callable, Dict, List, Optional
from unittest import mock

import numpy as np
import torch

import synthetic_whisper as synthetic
import whisper_reference as reference
from class_folder import class_folder
from earlier_whisper_decoder import earlier_decoder, earlier_state_dtype
from model_convert.cli import main
from model_convert.contract import COMPILED_MODEL
from model_convert.errors import UnsupportedModel
from model_convert.whisper import checkpoint
from model_convert.whisper.catalogue import folder_name, variant_name
from model_convert.whisper.checkpoint import WhisperCheckpoint, read_whisper_checkpoint
from model_convert.whisper.convert import DECODER_STAGE, ENCODER_STAGE, build_stages, convert
from model_convert.whisper.networks import CROSS_READY, SELF_FILLED, Attention, state_dtype, window_state_shapes

KEEPS_STATE = COMPILED_MODEL.keepsStateKey

torch.set_num_threads(2)

CACHE = 224
# The stages hand float16 arrays over; compare at that precision.
HALF_TOLERANCE = 1.5e-2
# int8 linear layers: the relative L2 error of a whole output against the float stages.
INT8_RELATIVE_ERROR = 0.05


def load(folder: str, name: str):
    with open(os.path.join(folder, name, "model.json"), encoding="utf-8") as f:
        description = json.load(f)
    return torch.jit.load(os.path.join(folder, name, "model.pt")), description


def speech_like(seconds: float = 7.5, seed: int = 3) -> np.ndarray:
    """A window with sound at the start and zeros after it, as a short dictation is padded."""
    rng = np.random.default_rng(seed)
    samples = np.zeros(480000, dtype=np.float32)
    t = np.arange(int(seconds * 16000)) / 16000.0
    samples[: t.size] = 0.3 * np.sin(2 * np.pi * 220 * t) * np.sin(2 * np.pi * 3 * t) + 0.05 * rng.standard_normal(t.size)
    return samples


class DecoderDriver:
    """Feeds tokens one per call, keeping the caches and masks as the decoding loop does:
    the fed token's keys and values are copied into column t after the call, the masks
    move one position on. With `state` (the state's shapes by name), the window's state is
    made zeroed and kept for every call, as the decoding loop keeps one per window; with
    `recompute_cross`, every call finds the cross-attention not there yet and computes it
    again; with `fresh_state_each_step`, every call gets a new state, whose self-attention
    columns then come from the caller's cache. `state_type` gives each state's element type
    by name."""

    def __init__(self, model, rows: int, embeds: torch.Tensor, state: Optional[Dict[str, List[int]]] = None,
                 fresh_state_each_step: bool = False, recompute_cross: bool = False,
                 state_type: Callable[[str], torch.dtype] = state_dtype) -> None:
        self.model = model
        self.state_type = state_type
        self.keys = torch.zeros(1, rows, 1, CACHE, dtype=torch.float16)
        self.values = torch.zeros(1, rows, 1, CACHE, dtype=torch.float16)
        self.update = torch.zeros(1, CACHE, dtype=torch.int32)
        self.update[0, 0] = 1
        self.padding = torch.full((1, CACHE), -10000.0, dtype=torch.float16)
        self.padding[0, 0] = 0
        self.embeds = embeds
        self.state_shapes = state
        self.fresh = fresh_state_each_step
        self.recompute_cross = recompute_cross
        self.state = self.new_state()

    def new_state(self) -> Optional[Dict[str, torch.Tensor]]:
        if self.state_shapes is None:
            return None
        return {name: torch.zeros(shape, dtype=self.state_type(name))
                for name, shape in self.state_shapes.items()}

    def step(self, t: int, token: int):
        inputs = {
            "input_ids": torch.tensor([token], dtype=torch.int32), "cache_length": torch.tensor([t], dtype=torch.int32),
            "key_cache": self.keys, "value_cache": self.values, "kv_cache_update_mask": self.update,
            "encoder_output_embeds": self.embeds, "decoder_key_padding_mask": self.padding}
        if self.fresh:
            self.state = self.new_state()
        if self.recompute_cross:
            self.state[CROSS_READY].zero_()
        out = self.model(inputs) if self.state is None else self.model(inputs, self.state)
        self.keys[0, :, 0, t] = out["key_cache_updates"][0, :, 0, 0]
        self.values[0, :, 0, t] = out["value_cache_updates"][0, :, 0, 0]
        self.padding[0, t + 1] = 0
        self.update[0, t] = 0
        self.update[0, t + 1] = 1
        return out


def state_shapes(description) -> Dict[str, List[int]]:
    """The states a written model declares, by name."""
    return {f["name"]: f["shape"] for f in description.get("states", [])}


def greedy(next_logits, prompt: List[int], count: int) -> List[int]:
    """The `count` tokens a model picks after the prompt when fed its own most likely token;
    `next_logits(t, tokens)` gives the logits at position t of the tokens so far."""
    tokens = list(prompt)
    for t in range(len(prompt) - 1 + count):
        logits = next_logits(t, tokens[: t + 1]).reshape(-1)
        if t >= len(prompt) - 1:
            tokens.append(int(logits.argmax()))
    return tokens[len(prompt):]


def stepping(model, rows: int, embeds: torch.Tensor, state: Dict[str, List[int]]):
    """`next_logits` for `greedy` over a converted decoder."""
    driver = DecoderDriver(model, rows, embeds, state)
    return lambda t, tokens: driver.step(t, tokens[-1])["logits"]


def check_against_description(test: unittest.TestCase, description, outputs) -> None:
    types = {"float16": torch.float16, "float32": torch.float32, "int32": torch.int32}
    test.assertEqual(sorted(o["name"] for o in description["outputs"]), sorted(outputs))
    for feature in description["outputs"]:
        value = outputs[feature["name"]]
        test.assertEqual(value.dtype, types[feature["type"]], feature["name"])
        test.assertEqual(list(value.shape), feature["shape"], feature["name"])


class ConvertedOriginalCheckpoint(unittest.TestCase):
    """A float16 ".pt" checkpoint at tiny width with two layers each side."""

    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=2, n_text_layer=2)

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="whisper-converter-test-")
        cls.weights = synthetic.state_dict(cls.dims, seed=1)
        cls.path = synthetic.write_original(os.path.join(cls.root, "tiny.pt"), cls.dims, cls.weights)
        cls.folder = convert(cls.path, os.path.join(cls.root, "models"))
        cls.audio = speech_like()
        mel_model, _ = load(cls.folder, "MelSpectrogram.mlmodelc")
        cls.mel = mel_model({"audio": torch.from_numpy(cls.audio)})["melspectrogram_features"]
        encoder, _ = load(cls.folder, "AudioEncoder.mlmodelc")
        cls.embeds = encoder({"melspectrogram_features": cls.mel})["encoder_output_embeds"]

    def test_folder_and_descriptions(self) -> None:
        self.assertEqual(os.path.basename(self.folder), "openai_whisper-tiny")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["AudioEncoder.mlmodelc", "MelSpectrogram.mlmodelc", "TextDecoder.mlmodelc"])
        _, decoder = load(self.folder, "TextDecoder.mlmodelc")
        inputs = [(f["name"], f["type"], f["shape"]) for f in decoder["inputs"]]
        self.assertEqual(inputs, [
            ("input_ids", "int32", [1]), ("cache_length", "int32", [1]),
            ("key_cache", "float16", [1, 768, 1, CACHE]), ("value_cache", "float16", [1, 768, 1, CACHE]),
            ("kv_cache_update_mask", "int32", [1, CACHE]), ("encoder_output_embeds", "float16", [1, 384, 1, 1500]),
            ("decoder_key_padding_mask", "float16", [1, CACHE])])
        _, mel = load(self.folder, "MelSpectrogram.mlmodelc")
        self.assertEqual(mel["inputs"], [{"name": "audio", "type": "float32", "shape": [480000]}])
        self.assertEqual(mel["metadata"]["variant"], "tiny")

    def test_front_end_matches_numpy(self) -> None:
        _, description = load(self.folder, "MelSpectrogram.mlmodelc")
        check_against_description(self, description, {"melspectrogram_features": self.mel})
        expected = reference.log_mel(self.audio, 80)
        np.testing.assert_allclose(self.mel[0, :, 0].float().numpy(), expected, atol=5e-3, rtol=0)
        silent = self.mel[0, :, 0, 1000:].float()
        self.assertTrue(torch.all(silent == silent.min()))  # the clamp floor fills the padded tail

    def test_encoder_matches_reference(self) -> None:
        _, description = load(self.folder, "AudioEncoder.mlmodelc")
        check_against_description(self, description, {"encoder_output_embeds": self.embeds})
        expected = reference.encoder(self.weights, self.mel[0, :, 0].float(), self.dims.n_audio_layer,
                                     self.dims.n_audio_head)
        torch.testing.assert_close(self.embeds[0, :, 0].T.double(), expected, atol=HALF_TOLERANCE, rtol=HALF_TOLERANCE)

    def test_decoder_steps_through_the_callers_cache(self) -> None:
        model, description = load(self.folder, "TextDecoder.mlmodelc")
        # Start of transcript, language, task, timestamp, ordinary text, the last id.
        tokens = [50258, 50259, 50359, 50364, 1000, 220, 51864]
        driver = DecoderDriver(model, 2 * 384, self.embeds, state_shapes(description))
        expected_logits, expected_alignment = reference.decoder(
            self.weights, tokens, self.embeds[0, :, 0].T.float(), self.dims.n_text_layer, self.dims.n_text_head)
        for t, token in enumerate(tokens):
            with self.subTest(step=t):
                out = driver.step(t, token)
                check_against_description(self, description, out)
                logits = out["logits"][0, 0].double()
                torch.testing.assert_close(logits, expected_logits[t], atol=5e-2, rtol=HALF_TOLERANCE)
                self.assertEqual(int(logits.argmax()), int(expected_logits[t].argmax()))
                alignment = out["alignment_heads_weights"][0].double()
                torch.testing.assert_close(alignment, expected_alignment[t], atol=1e-3, rtol=HALF_TOLERANCE)

    def test_stale_cache_columns_are_not_attended(self) -> None:
        """Garbage behind the padding mask (what a retried window leaves) changes nothing."""
        model, description = load(self.folder, "TextDecoder.mlmodelc")
        clean = DecoderDriver(model, 768, self.embeds, state_shapes(description))
        dirty = DecoderDriver(model, 768, self.embeds, state_shapes(description))
        dirty.keys[..., 3:] = 7.0
        dirty.values[..., 3:] = -7.0
        for t, token in enumerate([50258, 50364, 1000]):
            torch.testing.assert_close(dirty.step(t, token)["logits"], clean.step(t, token)["logits"])

    def test_window_state_reuse_equals_recomputation(self) -> None:
        """The decoder computes a window's cross-attention keys and values into the window's
        state on its first call and reads them there later, and writes each token's
        self-attention column into the state in place: exactly what it computes when every
        call computes the cross-attention again, with windows decoded in turn, and as the
        loader freezes it. The model keeps nothing itself, so it asks for no one-at-a-time
        calls."""
        converted, description = load(self.folder, DECODER_STAGE)
        self.assertNotIn(KEEPS_STATE, description["metadata"])
        shapes = state_shapes(description)
        self.assertEqual(shapes, window_state_shapes(self.dims.as_dict()))
        self.assertEqual(shapes["cross_keys"], [2, 6, 64, 1500])
        frozen, _ = load(self.folder, DECODER_STAGE)
        rng = np.random.default_rng(11)
        windows = [self.embeds, torch.from_numpy(rng.uniform(-1, 1, self.embeds.shape).astype(np.float16)),
                   (self.embeds * 0.5).contiguous()]
        # (window, steps): each window a few steps at a time, in turn.
        schedule = [(0, 3), (1, 2), (0, 1), (2, 4), (1, 3), (0, 2), (2, 1)]
        tokens = [50258, 50259, 50359, 50364, 1000, 220, 51864, 7, 42, 100]
        for name, decoder in (("as converted", converted), ("frozen as the loader freezes it", torch.jit.freeze(frozen))):
            with self.subTest(name):
                kept = [DecoderDriver(decoder, 768, w, shapes) for w in windows]
                recomputed = [DecoderDriver(converted, 768, w, shapes, recompute_cross=True) for w in windows]
                steps = [0] * len(windows)
                for window, count in schedule:
                    for _ in range(count):
                        t = steps[window]
                        steps[window] += 1
                        out, expected = kept[window].step(t, tokens[t]), recomputed[window].step(t, tokens[t])
                        for key in expected:
                            torch.testing.assert_close(out[key], expected[key], atol=0, rtol=0,
                                                       msg=f"{key} at step {t} of window {window}")
                for driver, count in zip(kept, steps):
                    self.assertEqual(int(driver.state[CROSS_READY][0]), 1)
                    self.assertEqual(int(driver.state[SELF_FILLED][0]), count)

    def test_a_state_joining_late_takes_the_callers_columns(self) -> None:
        """A state that was not there for the earlier calls (a decode whose model was
        reloaded) reads the columns it lacks from the caller's float16 cache: the steps stay
        those of a state kept throughout, to float16 precision, and pick the same tokens."""
        model, description = load(self.folder, DECODER_STAGE)
        shapes = state_shapes(description)
        kept = DecoderDriver(model, 768, self.embeds, shapes)
        late = DecoderDriver(model, 768, self.embeds, shapes, fresh_state_each_step=True)
        for t, token in enumerate([50258, 50259, 50359, 50364, 1000, 220, 51864]):
            with self.subTest(step=t):
                expected, out = kept.step(t, token), late.step(t, token)
                torch.testing.assert_close(out["logits"], expected["logits"], atol=5e-2, rtol=HALF_TOLERANCE)
                self.assertEqual(int(out["logits"].argmax()), int(expected["logits"].argmax()))
                torch.testing.assert_close(out["key_cache_updates"], expected["key_cache_updates"], atol=5e-2,
                                           rtol=HALF_TOLERANCE)

    def test_sets_written_in_earlier_forms_decode_alike(self) -> None:
        """Decoders written before (keeping recent windows' keys and values themselves, or
        keeping only the cross-attention in the state and reading the caller's float16
        cache) compute what the decoder written now computes, to float16 precision, and
        pick the same tokens."""
        checkpoint = read_whisper_checkpoint(self.path)
        converted, description = load(self.folder, DECODER_STAGE)
        other = (self.embeds * 0.5).contiguous()
        tokens = [50258, 50259, 50359, 50364, 1000, 220]
        cross_only = {name: shape for name, shape in state_shapes(description).items() if not name.startswith("self")}
        for memo, shapes in ((True, None), (False, cross_only)):
            earlier = torch.jit.script(earlier_decoder(checkpoint, memo))
            for window in (self.embeds, other, self.embeds):
                old = DecoderDriver(earlier, 768, window, shapes, state_type=earlier_state_dtype)
                new = DecoderDriver(converted, 768, window, state_shapes(description))
                for t, token in enumerate(tokens):
                    with self.subTest(memo=memo, step=t):
                        expected, out = new.step(t, token), old.step(t, token)
                        for key in expected:
                            torch.testing.assert_close(out[key], expected[key], atol=5e-2, rtol=HALF_TOLERANCE, msg=key)
                        self.assertEqual(int(out["logits"].argmax()), int(expected["logits"].argmax()))

    def test_greedy_tokens_equal_the_reference(self) -> None:
        """Fed its own choices, the converted decoder picks the tokens the checkpoint's
        networks pick on the converted encoder's output."""
        model, description = load(self.folder, DECODER_STAGE)
        audio = self.embeds[0, :, 0].T.float()
        layers, heads = self.dims.n_text_layer, self.dims.n_text_head
        prompt = [50258, 50259, 50359, 50364]
        expected = greedy(lambda t, tokens: reference.decoder(self.weights, tokens, audio, layers, heads)[0][t],
                          prompt, 12)
        self.assertEqual(greedy(stepping(model, 768, self.embeds, state_shapes(description)), prompt, 12), expected)

    def test_int8_stages_pick_the_float_stages_tokens(self) -> None:
        """Where every step has one clear choice (each text position leans towards a chosen
        word), the int8 stages pick the same tokens as the float ones: the chosen words."""
        words = [1000, 220, 7, 42, 31000, 5, 12000, 99]
        weights = dict(self.weights)
        embedding = weights["decoder.token_embedding.weight"].float()
        positions = weights["decoder.positional_embedding"].float().clone()
        prompt = [50258, 50259, 50359, 50364]
        for i, word in enumerate(words):
            positions[len(prompt) - 1 + i] += 10.0 * embedding[word]
        weights["decoder.positional_embedding"] = positions.half()
        checkpoint = WhisperCheckpoint("designed", self.dims.as_dict(), weights, {})

        shapes = window_state_shapes(self.dims.as_dict())

        def picked(precision: str) -> List[int]:
            stages = build_stages(checkpoint, precision)
            encoder = torch.jit.script(stages[ENCODER_STAGE])
            embeds = encoder({"melspectrogram_features": self.mel})["encoder_output_embeds"]
            return greedy(stepping(torch.jit.script(stages[DECODER_STAGE]), 768, embeds, shapes), prompt, len(words))

        self.assertEqual(picked("float32"), words)
        self.assertEqual(picked("int8"), words)

    def test_int8_stages_stay_close_to_float(self) -> None:
        stages = build_stages(read_whisper_checkpoint(self.path), "int8")
        encoder = torch.jit.script(stages[ENCODER_STAGE])
        decoder = torch.jit.script(stages[DECODER_STAGE])
        float_decoder, description = load(self.folder, "TextDecoder.mlmodelc")
        shapes = state_shapes(description)

        def relative(actual: torch.Tensor, expected: torch.Tensor) -> float:
            return float((actual.float() - expected.float()).norm() / expected.float().norm())

        embeds = encoder({"melspectrogram_features": self.mel})["encoder_output_embeds"]
        self.assertLess(relative(embeds, self.embeds), INT8_RELATIVE_ERROR)
        self.assertGreater(relative(embeds, self.embeds), 0.0)  # the weights really are int8
        quantized = DecoderDriver(decoder, 768, self.embeds, shapes)
        reference_driver = DecoderDriver(float_decoder, 768, self.embeds, shapes)
        for t, token in enumerate([50258, 50259, 50359, 1000]):
            logits = quantized.step(t, token)["logits"]
            self.assertLess(relative(logits, reference_driver.step(t, token)["logits"]), INT8_RELATIVE_ERROR)

    def test_the_scale_folded_into_the_cross_query_layer_changes_no_bit(self) -> None:
        """The decoder's cross-attention with its scale in the query layer gives what scaling
        the queries gives, to the last bit, in float32 and with int8 linear layers."""
        torch.manual_seed(3)
        h, audio = torch.randn(1, 384), torch.randn(1500, 384)
        for precision in ("float32", "int8"):
            unscaled = Attention(384, 6).eval()
            with torch.no_grad():
                for parameter in unscaled.parameters():
                    parameter.normal_(0.0, 0.05)
            scaled = copy.deepcopy(unscaled)
            scaled.scale_queries()
            if precision == "int8":
                unscaled, scaled = (torch.quantization.quantize_dynamic(m, {torch.nn.Linear}, dtype=torch.qint8)
                                    for m in (unscaled, scaled))
            keys, values = unscaled.split_keys_values(audio)
            expected = unscaled.attend_split(unscaled.query(h), keys, values, torch.zeros(1, 1))
            actual = scaled.attend_scaled(scaled.query(h), keys, values)
            self.assertTrue(torch.equal(actual[0], expected[0]), precision)
            self.assertTrue(torch.equal(actual[1], expected[1]), precision)


class HubLayouts(unittest.TestCase):
    """The model-hub layout converts to the same models as the ".pt" form of the same weights."""

    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=2, n_vocab=51864)

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="whisper-converter-test-")
        cls.weights = synthetic.state_dict(cls.dims, seed=2)
        original = synthetic.write_original(os.path.join(cls.root, "tiny.en.pt"), cls.dims, cls.weights)
        cls.reference = convert(original, os.path.join(cls.root, "from-pt"))
        rng = np.random.default_rng(5)
        cls.mel = torch.from_numpy(rng.uniform(-1, 1, (1, 80, 1, 3000)).astype(np.float16))
        cls.embeds = torch.from_numpy(rng.uniform(-1, 1, (1, 384, 1, 1500)).astype(np.float16))

    def outputs(self, folder: str):
        encoder, _ = load(folder, "AudioEncoder.mlmodelc")
        decoder, description = load(folder, "TextDecoder.mlmodelc")
        driver = DecoderDriver(decoder, 2 * 384, self.embeds, state_shapes(description))
        return encoder({"melspectrogram_features": self.mel})["encoder_output_embeds"], \
            [driver.step(t, token)["logits"] for t, token in enumerate([50257, 50363, 42])]

    def test_hub_forms_equal_the_original(self) -> None:
        expected_embeds, expected_logits = self.outputs(self.reference)
        float32 = {k: v.float() for k, v in self.weights.items()}
        cases = [("one safetensors file", self.weights, 1, False),
                 ("three shards with the tied output repeated", self.weights, 3, True),
                 ("float32 weights", float32, 1, False)]
        for name, tensors, shards, tied in cases:
            with self.subTest(name):
                hub = synthetic.write_hub(os.path.join(self.root, name), self.dims, tensors, shards, tied)
                models = os.path.join(self.root, "models-" + name)
                with mock.patch("sys.stdout"):
                    self.assertEqual(main([hub, "--models-dir", models]), 0)
                folder = os.path.join(models, "openai_whisper-tiny.en")
                self.assertEqual(sorted(f for f in os.listdir(folder) if f.endswith(".json")),
                                 ["tokenizer.json", "tokenizer_config.json"])
                embeds, logits = self.outputs(folder)
                torch.testing.assert_close(embeds, expected_embeds, atol=0, rtol=0)
                for actual, expected in zip(logits, expected_logits):
                    torch.testing.assert_close(actual, expected, atol=0, rtol=0)

    def test_variants_named_as_the_catalogue_names_them(self) -> None:
        def dims(width: int, vocab: int, mels: int = 80, encoder_layers: int = 4, decoder_layers: int = 4):
            return synthetic.Dims(n_mels=mels, n_audio_state=width, n_text_state=width, n_vocab=vocab,
                                  n_audio_layer=encoder_layers, n_text_layer=decoder_layers).as_dict()

        cases = [(dims(384, 51865), "tiny"), (dims(512, 51864), "base.en"), (dims(768, 51864), "small.en"),
                 (dims(1024, 51865), "medium"), (dims(1280, 51865), "large-v2"),
                 (dims(1280, 51866, 128, 32, 32), "large-v3"),
                 (dims(1280, 51866, 128, 32, 4), "large-v3-v20240930_turbo")]
        for given, expected in cases:
            with self.subTest(expected):
                self.assertEqual(variant_name(given), expected)
        refused = [(dict(dims(512, 51865), n_audio_ctx=1000), "n_audio_ctx is 1000"),
                   (dims(512, 40000), "vocabulary of 40000"), (dims(640, 51865), "width 640"),
                   (dims(512, 51865, mels=128), "128 mel bands"), (dict(dims(512, 51865), n_text_ctx=100), "n_text_ctx")]
        for given, message in refused:
            with self.subTest(message):
                with self.assertRaisesRegex(UnsupportedModel, message):
                    variant_name(given)
        self.assertEqual(folder_name("large-v3-v20240930_turbo", "int8"), "openai_whisper-large-v3-v20240930_626MB")
        with self.assertRaisesRegex(UnsupportedModel, "no int8 form of Whisper base.en"):
            folder_name("base.en", "int8")


class Refusals(unittest.TestCase):
    """Each refusal names its cause and leaves no folder behind."""

    dims = synthetic.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                          n_audio_layer=1, n_text_layer=1)

    def setUp(self) -> None:
        self.root = tempfile.mkdtemp(prefix="whisper-converter-test-")
        self.weights = synthetic.state_dict(self.dims, seed=3)

    def tearDown(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)

    def run_cli(self, path: str, models: str) -> str:
        with mock.patch("sys.stderr") as stderr, mock.patch("sys.stdout"):
            self.assertEqual(main([path, "--models-dir", models]), 1)
        return "".join(call.args[0] for call in stderr.write.call_args_list)

    def test_refusals(self) -> None:
        def text_file(name: str, text: str) -> str:
            path = os.path.join(self.root, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        def hub(name: str, tensors, config_change=None) -> str:
            return synthetic.write_hub(os.path.join(self.root, name), self.dims, tensors,
                                       config_change=config_change)

        missing = {k: v for k, v in self.weights.items() if k != "decoder.blocks.0.cross_attn.key.weight"}
        reshaped = dict(self.weights, **{"encoder.conv1.weight": torch.zeros(384, 128, 3, dtype=torch.float16)})
        whole_numbers = dict(self.weights, **{"decoder.ln.weight": self.weights["decoder.ln.weight"].long()})
        no_weights = hub("no-weights", self.weights)
        os.remove(os.path.join(no_weights, "model.safetensors"))
        cases = [
            ("text file", text_file("notes.pt", "hello"), "is not a Whisper checkpoint"),
            ("state dict without dims", synthetic.write_original(os.path.join(self.root, "bare.pt"), self.dims, {}),
             None),
            ("missing tensor", hub("missing", missing), "no tensor 'decoder.blocks.0.cross_attn.key.weight'"),
            ("unexpected shape", synthetic.write_original(os.path.join(self.root, "shape.pt"), self.dims, reshaped),
             "n_mels is 80 but tensor 'encoder.conv1.weight' has shape [384, 128, 3]"),
            ("other model type", hub("bart", self.weights, {"model_type": "bart"}), "unsupported model"),
            ("weights of whole numbers", hub("whole-numbers", whole_numbers),
             "tensor 'decoder.ln.weight' holds int64, not floating-point values"),
            ("no weights beside config.json", no_weights, "no model.safetensors or pytorch_model.bin"),
            ("garbled safetensors header", None, "unreadable safetensors header"),
        ]
        torch.save({"model_state_dict": {}}, cases[1][1])
        cases[1] = (cases[1][0], cases[1][1], "no 'dims' and 'model_state_dict' inside")
        garbled = hub("garbled", self.weights)
        with open(os.path.join(garbled, "model.safetensors"), "r+b") as f:
            f.seek(8)
            f.write(b"\xff\xfe")
        cases[-1] = (cases[-1][0], garbled, cases[-1][2])
        truncated = hub("truncated", self.weights)
        weights_file = os.path.join(truncated, "model.safetensors")
        os.truncate(weights_file, os.path.getsize(weights_file) - 100)
        cases.append(("truncated safetensors", truncated, "lies outside the file"))
        # Cut short once its header has been checked: the tensors are read only as they are taken.
        cut_short = hub("cut-short", self.weights)
        cases.append(("safetensors cut short while read", cut_short,
                      "lies past the end of the file, which was cut short while it was read"))
        untied = hub("untied", self.weights)
        renamed = {synthetic.hub_name(k): v for k, v in self.weights.items()}
        renamed["proj_out.weight"] = renamed["model.decoder.embed_tokens.weight"] + 1
        synthetic.write_safetensors(os.path.join(untied, "model.safetensors"), renamed)
        cases.append(("untied output projection", untied, "its output projection is not the token embedding"))
        read_header = checkpoint._safetensors_tensors

        def cut_after_header(source):
            tensors = read_header(source)
            if os.path.dirname(source.path) == cut_short:
                os.truncate(source.path, os.path.getsize(source.path) // 2)
            return tensors

        for name, path, message in cases:
            with self.subTest(name), mock.patch.object(checkpoint, "_safetensors_tensors", cut_after_header):
                models = os.path.join(self.root, "refused-" + name.replace(" ", "-"))
                self.assertIn(message, self.run_cli(path, models))
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_full_disk_leaves_no_folder(self) -> None:
        path = synthetic.write_hub(os.path.join(self.root, "hub"), self.dims, self.weights)
        models = os.path.join(self.root, "full-disk")
        no_space = OSError(28, "No space left on device")
        with mock.patch("model_convert.whisper.convert.shutil.copyfile", side_effect=no_space):
            printed = self.run_cli(path, models)
        self.assertIn("disk is full", printed)
        self.assertEqual(os.listdir(models), [])


class BaseShape(unittest.TestCase):
    """One run at the Whisper-base shape (six layers of width 512 each side)."""

    def test_base_checkpoint_converts_and_decodes(self) -> None:
        root = tempfile.mkdtemp(prefix="whisper-converter-test-")
        self.addCleanup(shutil.rmtree, root, True)
        started = time.monotonic()
        dims = synthetic.Dims()
        weights = synthetic.state_dict(dims, seed=4)
        folder = convert(synthetic.write_original(os.path.join(root, "base.pt"), dims, weights),
                         os.path.join(root, "models"))
        self.assertEqual(os.path.basename(folder), "openai_whisper-base")
        mel, _ = load(folder, "MelSpectrogram.mlmodelc")
        encoder, _ = load(folder, "AudioEncoder.mlmodelc")
        decoder, description = load(folder, "TextDecoder.mlmodelc")
        features = mel({"audio": torch.from_numpy(speech_like(seed=9))})["melspectrogram_features"]
        embeds = encoder({"melspectrogram_features": features})["encoder_output_embeds"]
        expected = reference.encoder(weights, features[0, :, 0].float(), 6, 8)
        torch.testing.assert_close(embeds[0, :, 0].T.double(), expected, atol=HALF_TOLERANCE, rtol=HALF_TOLERANCE)
        tokens = [50258, 50259, 50359, 50363]
        expected_logits, _ = reference.decoder(weights, tokens, embeds[0, :, 0].T.float(), 6, 8)
        driver = DecoderDriver(decoder, 6 * 512, embeds, state_shapes(description))
        for t, token in enumerate(tokens):
            logits = driver.step(t, token)["logits"][0, 0].double()
            torch.testing.assert_close(logits, expected_logits[t], atol=5e-2, rtol=HALF_TOLERANCE)
        print(f"\nWhisper-base shape: converted and checked in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    unittest.main()
