"""The converter against synthetic checkpoints of the released layout: the written folders
load and compute what the checkpoint's networks compute; bad input is refused cleanly."""
from __future__ import annotations

import contextlib
import errno
import gc
import json
import math
import os
import shutil
import signal
import unittest
import weakref
from unittest import mock

import numpy as np
import torch

import reference
import synthetic_checkpoint as synthetic
from class_folder import class_folder
from model_convert import folder as folder_module
from model_convert.cli import Terminated, main
from model_convert.errors import OutputError
from model_convert.parakeet.config import read_settings
from model_convert.parakeet.convert import convert
from model_convert.parakeet.encoder import build_encoder, quantize_encoder
from model_convert.weights import Weights

torch.set_num_threads(2)

# float32 graphs against a float64/explicit re-computation.
FLOAT_TOLERANCE = 2e-3
# int8 weights: the relative L2 error of the whole encoder output.
INT8_RELATIVE_ERROR = 0.05
# The int8 joint's logits against the float joint's, for logits spread about 1 (the
# synthetic joint's): a decision whose lead is twice this must not change.
INT8_JOINT_LOGIT_ERROR = 0.1
# The int8 decoder's outputs and states against the float reference's, along a token
# sequence whose states each side carries on (the largest difference, for outputs of a tanh).
INT8_DECODER_ERROR = 0.05
# The checkpoint's last duration row is this much larger than the joint's other rows, as a
# trained layer's rows can differ: one int8 scale for the whole output layer would leave the
# token rows two or three levels.
LOUD_ROW_FACTOR = 100.0
# The synthetic v3 checkpoint's blank token: the vocabulary's size.
BLANK = 8192


def load(folder: str, name: str):
    with open(os.path.join(folder, name, "model.json"), encoding="utf-8") as f:
        description = json.load(f)
    return torch.jit.load(os.path.join(folder, name, "model.pt")), description


def check_against_description(test: unittest.TestCase, description, outputs) -> None:
    types = {"float32": torch.float32, "int32": torch.int32}
    test.assertEqual(sorted(o["name"] for o in description["outputs"]), sorted(outputs))
    for feature in description["outputs"]:
        value = outputs[feature["name"]]
        test.assertEqual(value.dtype, types[feature["type"]], feature["name"])
        test.assertEqual(value.dim(), len(feature["shape"]), feature["name"])
        for size, declared in zip(value.shape, feature["shape"]):
            if declared != -1:
                test.assertEqual(size, declared, feature["name"])


class ConvertedV3Set(unittest.TestCase):
    """One plain-tar v3 checkpoint with two layers, converted with both encoder precisions."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="converter-test-")
        cls.shape = synthetic.Shape(layers=2)
        cls.weights = synthetic.state_dict(cls.shape, seed=1)
        cls.weights["joint.joint_net.2.weight"][-1] *= LOUD_ROW_FACTOR
        path = synthetic.write_archive(os.path.join(cls.root, "v3.nemo"), synthetic.model_config(cls.shape),
                                       cls.weights, synthetic.sentencepiece_model(synthetic.pieces(8192)))
        cls.float_set = convert(path, os.path.join(cls.root, "float"), precision="float32")
        cls.int8_set = convert(path, os.path.join(cls.root, "int8"))
        rng = np.random.default_rng(3)
        cls.audio = (0.1 * rng.standard_normal(16000)).astype(np.float32)

    def preprocess(self, valid: int):
        model, _ = load(self.float_set, "Preprocessor.mlmodelc")
        return model({"audio_signal": torch.from_numpy(self.audio)[None],
                      "audio_length": torch.tensor([valid], dtype=torch.int32)})

    def test_catalogue_file_names(self) -> None:
        # Each precision has a folder of its own, so that both can be installed side by side;
        # the int8 set's keeps the name the application looks for.
        self.assertEqual(os.path.basename(self.float_set), "parakeet-tdt-0.6b-v3-float32")
        self.assertEqual(os.path.basename(self.int8_set), "parakeet-tdt-0.6b-v3")
        for folder, precision in ((self.float_set, "float32"), (self.int8_set, "int8")):
            _, description = load(folder, "Encoder.mlmodelc")
            self.assertEqual(description["metadata"]["encoder_precision"], precision)
        self.assertEqual(sorted(os.listdir(self.int8_set)),
                         ["Decoder.mlmodelc", "Encoder.mlmodelc", "JointDecisionv3.mlmodelc",
                          "Preprocessor.mlmodelc", "parakeet_vocab.json"])
        with open(os.path.join(self.int8_set, "parakeet_vocab.json"), encoding="utf-8") as f:
            vocabulary = json.load(f)
        self.assertEqual(len(vocabulary), 8192)
        self.assertEqual((vocabulary["0"], vocabulary["8191"]), ("<unk>", "\u2581w8191"))

    def test_front_end_matches_numpy(self) -> None:
        window = self.weights["preprocessor.featurizer.window"].numpy()
        fb = self.weights["preprocessor.featurizer.fb"][0].numpy()
        for valid in (16000, 11111):  # all samples valid; a padded tail
            with self.subTest(valid=valid):
                out = self.preprocess(valid)
                expected, count = reference.front_end(self.audio, valid, window, fb)
                self.assertEqual(int(out["mel_length"]), count)
                np.testing.assert_allclose(out["mel"][0].numpy(), expected, atol=FLOAT_TOLERANCE, rtol=0)

    def test_encoder_matches_reference_in_both_precisions(self) -> None:
        for valid in (16000, 11111):  # a full window, which skips the masks; a padded tail
            features = self.preprocess(valid)
            expected, length = reference.encoder(self.weights, features["mel"][0], int(features["mel_length"]),
                                                 layers=self.shape.layers)
            for folder, check in ((self.float_set, "float"), (self.int8_set, "int8")):
                with self.subTest(precision=check, valid=valid):
                    model, description = load(folder, "Encoder.mlmodelc")
                    out = model(features)
                    check_against_description(self, description, out)
                    self.assertEqual(int(out["encoder_length"]), length)
                    self.assertEqual(out["encoder"][0].shape, expected.shape)
                    # Frames past the valid length are left out (zero), not computed.
                    actual, wanted = out["encoder"][0, :, :length], expected[:, :length]
                    if check == "float":
                        torch.testing.assert_close(actual, wanted, atol=FLOAT_TOLERANCE, rtol=FLOAT_TOLERANCE)
                    else:
                        relative = (actual - wanted).norm() / wanted.norm()
                        self.assertLess(float(relative), INT8_RELATIVE_ERROR)
                        self.assertGreater(float(relative), 0.0)  # the int8 form really is quantized

    def test_prepared_position_projections_give_what_each_call_computed(self) -> None:
        # The loader runs prepare_constants once. The int8 encoder then holds the longest
        # window's projections: a window of that length reads the very ones a call would
        # compute, and a shorter one their middle rows. The float32 encoder holds none and
        # computes them on each call, with the same results.
        rng = np.random.default_rng(5)
        longest = (0.1 * rng.standard_normal(15 * 16000)).astype(np.float32)
        preprocessor, _ = load(self.float_set, "Preprocessor.mlmodelc")
        for seconds in (15, 1):
            audio = torch.from_numpy(longest[: seconds * 16000])[None]
            features = preprocessor({"audio_signal": audio,
                                     "audio_length": torch.tensor([audio.size(1)], dtype=torch.int32)})
            for folder, check in ((self.float_set, "float"), (self.int8_set, "int8")):
                with self.subTest(precision=check, seconds=seconds):
                    model, _ = load(folder, "Encoder.mlmodelc")
                    computed = model(features)["encoder"]
                    model.prepare_constants()
                    held = getattr(model.layers, "0").self_attn.position_projection
                    self.assertEqual(tuple(held.shape), (0, 1024) if check == "float" else (2 * 188 - 1, 1024))
                    prepared = model(features)["encoder"]
                    if seconds == 15 or check == "float":
                        self.assertTrue(torch.equal(prepared, computed))
                    else:  # the int8 layer quantizes its input by the input's range: all windows' span [-1, 1]
                        self.assertLess(float((prepared - computed).norm() / computed.norm()), 1e-2)

    def test_int8_encoder_keeps_no_float_matrix(self) -> None:
        # Every matrix product of the conformer layers, the conv module's pointwise ones
        # included, runs on int8 weights; only convolution kernels and vectors stay float.
        model, _ = load(self.int8_set, "Encoder.mlmodelc")
        float_matrices = [name for name, value in model.named_parameters() if value.numel() >= 1024 * 1024]
        self.assertEqual(float_matrices, [])

    def decoder_steps(self, decoder, tokens):
        """The decoder's output for each of `tokens` from zero states, each step on the states
        of the one before, beside the reference's output and states for the same sequence."""
        h = torch.zeros(2, 1, 640)
        c = torch.zeros(2, 1, 640)
        ref_h, ref_c = torch.zeros(2, 640), torch.zeros(2, 640)
        for token in tokens:
            out = decoder({"targets": torch.tensor([[token]], dtype=torch.int32),
                           "target_length": torch.tensor([1], dtype=torch.int32), "h_in": h, "c_in": c})
            step_input = torch.zeros(640) if token == BLANK else self.weights["decoder.prediction.embed.weight"][token]
            expected, ref_h, ref_c = reference.lstm_step(self.weights, step_input, ref_h, ref_c)
            yield token, out, expected, ref_h, ref_c
            h, c = out["h_out"], out["c_out"]

    def test_decoder_and_joint_follow_a_token_sequence(self) -> None:
        decoder, decoder_description = load(self.float_set, "Decoder.mlmodelc")
        joint, joint_description = load(self.float_set, "JointDecisionv3.mlmodelc")
        frame = torch.randn(1024, generator=torch.Generator().manual_seed(5))
        # The start of a sequence, then ordinary tokens.
        for token, out, expected, ref_h, _ in self.decoder_steps(decoder, (BLANK, 17, 8191, 0)):
            with self.subTest(token=token):
                check_against_description(self, decoder_description, out)
                torch.testing.assert_close(out["decoder"].reshape(640), expected, atol=1e-5, rtol=1e-4)
                torch.testing.assert_close(out["h_out"].reshape(2, 640), ref_h, atol=1e-5, rtol=1e-4)

                decision = joint({"encoder_step": frame.reshape(1, 1024, 1), "decoder_step": out["decoder"]})
                check_against_description(self, joint_description, decision)
                logits = reference.joint_logits(self.weights, frame, expected)
                tokens, durations = logits[: BLANK + 1], logits[BLANK + 1:]
                self.assertEqual(int(decision["token_id"]), int(tokens.argmax()))
                self.assertAlmostEqual(float(decision["token_prob"]), float(torch.softmax(tokens, 0).max()), places=5)
                self.assertEqual(int(decision["duration"]), int(durations.argmax()))
                top = tokens.topk(64)
                self.assertEqual(decision["top_k_ids"].reshape(-1).tolist(), top.indices.tolist())
                torch.testing.assert_close(decision["top_k_logits"].reshape(-1), top.values, atol=1e-4, rtol=1e-4)

    def test_int8_decoder_follows_the_float_reference(self) -> None:
        decoder, description = load(self.int8_set, "Decoder.mlmodelc")
        # The LSTM's matrices are int8; the embedding, one row read per token, is the only float one.
        float_matrices = [name for name, value in list(decoder.named_parameters()) + list(decoder.named_buffers())
                          if value.dtype == torch.float32 and value.numel() >= 640 * 640]
        self.assertEqual(float_matrices, ["embed.weight"])
        quantized = False
        # The start of a sequence (a zero input and zero states), ordinary tokens, and a blank
        # again on states that are not zero.
        steps = self.decoder_steps(decoder, (BLANK, 17, 8191, 0, 4000, BLANK, 123, 5))
        for index, (token, out, expected, ref_h, ref_c) in enumerate(steps):
            with self.subTest(step=index, token=token):
                check_against_description(self, description, out)
                quantized = quantized or not torch.equal(out["decoder"].reshape(640), expected)
                torch.testing.assert_close(out["decoder"].reshape(640), expected, atol=INT8_DECODER_ERROR, rtol=0)
                torch.testing.assert_close(out["h_out"].reshape(2, 640), ref_h, atol=INT8_DECODER_ERROR, rtol=0)
                torch.testing.assert_close(out["c_out"].reshape(2, 640), ref_c, atol=2 * INT8_DECODER_ERROR, rtol=0)
        self.assertTrue(quantized)  # the int8 form really is quantized

    def test_int8_joint_decides_as_the_float_one(self) -> None:
        float_joint, _ = load(self.float_set, "JointDecisionv3.mlmodelc")
        int8_joint, description = load(self.int8_set, "JointDecisionv3.mlmodelc")
        # The output layer (vocabulary by hidden) is no float matrix any more.
        tensors = list(int8_joint.parameters()) + list(int8_joint.buffers())
        self.assertLess(max(tensor.numel() for tensor in tensors), 8198 * 640)
        generator = torch.Generator().manual_seed(11)
        clear = 0
        for _ in range(200):
            inputs = {"encoder_step": torch.randn(1, 1024, 1, generator=generator),
                      "decoder_step": torch.randn(1, 640, 1, generator=generator)}
            wanted, actual = float_joint(inputs), int8_joint(inputs)
            check_against_description(self, description, actual)
            torch.testing.assert_close(actual["top_k_logits"], wanted["top_k_logits"],
                                       atol=INT8_JOINT_LOGIT_ERROR, rtol=0)
            self.assertEqual(int(actual["duration"]), int(wanted["duration"]))
            top = wanted["top_k_logits"].reshape(-1)
            if float(top[0] - top[1]) > 2 * INT8_JOINT_LOGIT_ERROR:
                clear += 1
                self.assertEqual(int(actual["token_id"]), int(wanted["token_id"]))
                ratio = float(actual["token_prob"]) / float(wanted["token_prob"])
                self.assertLess(abs(math.log(ratio)), 2 * INT8_JOINT_LOGIT_ERROR)
        self.assertGreater(clear, 50)  # the random joint's leads are small; enough are not

    def test_joint_steps_decide_as_the_whole_joint(self) -> None:
        # A window's frames projected at once and a network output projected once, then the
        # decision per frame: the whole joint's decisions, in both precisions.
        generator = torch.Generator().manual_seed(13)
        frames = torch.randn(1, 1024, 40, generator=generator)
        for folder, check, tolerance in ((self.float_set, "float", 1e-4), (self.int8_set, "int8", 1e-2)):
            joint, description = load(folder, "JointDecisionv3.mlmodelc")
            self.assertEqual(description["functions"], ["project", "decide"])
            projected = joint.project({"encoder": frames})["encoder_projection"]
            self.assertEqual(tuple(projected.shape), (40, 640))
            for _ in range(3):
                decoder = torch.randn(1, 640, 1, generator=generator)
                decoder_projection = joint.project({"decoder": decoder})["decoder_projection"]
                self.assertEqual(tuple(decoder_projection.shape), (1, 640))
                for t in range(frames.size(2)):
                    with self.subTest(precision=check, frame=t):
                        wanted = joint({"encoder_step": frames[:, :, t:t + 1], "decoder_step": decoder})
                        actual = joint.decide({"encoder_projection": projected[t:t + 1],
                                               "decoder_projection": decoder_projection})
                        check_against_description(self, description, actual)
                        # The batched product sums in another order: the logits move by
                        # rounding (and an int8 input level may flip), never a decision with a lead.
                        torch.testing.assert_close(actual["top_k_logits"], wanted["top_k_logits"],
                                                   atol=tolerance, rtol=0)
                        self.assertEqual(int(actual["duration"]), int(wanted["duration"]))
                        top = wanted["top_k_logits"].reshape(-1)
                        if float(top[0] - top[1]) > 2 * tolerance:
                            self.assertEqual(int(actual["token_id"]), int(wanted["token_id"]))
                            self.assertAlmostEqual(float(actual["token_prob"]), float(wanted["token_prob"]),
                                                   delta=2 * tolerance)

    def test_front_end_description(self) -> None:
        model, description = load(self.int8_set, "Preprocessor.mlmodelc")
        self.assertEqual([(f["name"], f["type"], f["shape"]) for f in description["inputs"]],
                         [("audio_signal", "float32", [1, -1]), ("audio_length", "int32", [1])])
        check_against_description(self, description, self.preprocess(16000))


class EncoderQuantization(unittest.TestCase):
    def test_replaced_float_layers_are_freed_as_quantization_goes(self) -> None:
        # The float layers must not wait for the cycle collector, which runs by object counts,
        # not memory: a full-size encoder would then hold its float and int8 forms at once.
        shape = synthetic.Shape(layers=2)
        weights = Weights(synthetic.state_dict(shape, seed=4))
        encoder = build_encoder(read_settings(synthetic.model_config(shape), weights).encoder, weights)
        float_layers = [weakref.ref(module) for module in encoder.modules() if type(module) is torch.nn.Linear]
        self.assertGreater(len(float_layers), 2 * 6)
        gc.disable()  # as if it never ran on its own during the conversion
        try:
            quantized = quantize_encoder(encoder, inplace=True)
        finally:
            gc.enable()
        self.assertIs(quantized, encoder)
        self.assertEqual(sum(layer() is not None for layer in float_layers), 0)


class Archives(unittest.TestCase):
    """A gzip tar v2 checkpoint, and the refusals: each names its cause and leaves nothing behind."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="converter-test-")
        cls.shape = synthetic.Shape(layers=1, vocab_size=1024)
        cls.config = synthetic.model_config(cls.shape)
        cls.weights = synthetic.state_dict(cls.shape, seed=2)
        cls.tokenizer = synthetic.sentencepiece_model(synthetic.pieces(1024))

    def test_gzip_v2_checkpoint_converts_into_the_v2_layout(self) -> None:
        path = synthetic.write_archive(os.path.join(self.root, "v2.nemo"), self.config, self.weights,
                                       self.tokenizer, compressed=True)
        models = os.path.join(self.root, "gz-models")
        self.assertEqual(main([path, "--models-dir", models]), 0)
        folder = os.path.join(models, "parakeet-tdt-0.6b-v2")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["Decoder.mlmodelc", "Encoder.mlmodelc", "JointDecision.mlmodelc",
                          "Preprocessor.mlmodelc", "parakeet_vocab.json"])
        joint, description = load(folder, "JointDecision.mlmodelc")
        decision = joint({"encoder_step": torch.zeros(1, 1024, 1), "decoder_step": torch.zeros(1, 640, 1)})
        check_against_description(self, description, decision)
        self.assertLessEqual(int(decision["token_id"]), 1024)

    def test_refusals(self) -> None:
        text_file = os.path.join(self.root, "notes.nemo")
        with open(text_file, "w") as f:
            f.write("not an archive")
        fewer_layers = dict(self.config, encoder=dict(self.config["encoder"], n_layers=3))
        chunked = dict(self.config, encoder=dict(self.config["encoder"], att_context_size=[70, 13]))
        missing = {k: v for k, v in self.weights.items() if k != "encoder.layers.0.self_attn.linear_pos.weight"}
        reshaped = dict(self.weights, **{"joint.enc.weight": torch.zeros(640, 512)})
        whole_numbers = dict(self.weights, **{"encoder.layers.0.self_attn.pos_bias_u":
                                              self.weights["encoder.layers.0.self_attn.pos_bias_u"].long()})

        def encoder(**changes):
            return dict(self.config, encoder=dict(self.config["encoder"], **changes))

        bands = self.config["encoder"]["feat_in"]
        cases = [
            ("not a checkpoint", None, "not a Parakeet checkpoint"),
            ("layer count", (fewer_layers, self.weights), "encoder.n_layers is 3"),
            ("chunked attention", (chunked, self.weights), "unsupported model: encoder.att_context_size"),
            ("missing tensor", (self.config, missing), "no tensor 'encoder.layers.0.self_attn.linear_pos.weight'"),
            ("unexpected shape", (self.config, reshaped),
             "tensor 'joint.enc.weight' has shape [640, 512], expected [640, 1024]"),
            ("weights of whole numbers", (self.config, whole_numbers),
             "tensor 'encoder.layers.0.self_attn.pos_bias_u' holds int64, not floating-point values"),
            # What the data sheet leaves unconfirmed is read from the checkpoint's config.
            ("encoder bands", (encoder(feat_in=bands + 1), self.weights),
             f"encoder.feat_in {bands + 1} differs from the front end's {bands} mel bands"),
            ("convolution norm", (encoder(conv_norm_type="layer_norm"), self.weights),
             "encoder.conv_norm_type is 'layer_norm'"),
            ("tied biases", (encoder(untie_biases=False), self.weights), "encoder.untie_biases is False"),
            # YAML's quoted "false" is a string, which bool() would take for true.
            ("scaling flag as text", (encoder(xscaling="false"), self.weights),
             "encoder.xscaling is 'false'; true or false is needed"),
            ("labels", (dict(self.config, labels=self.config["labels"][:-1]), self.weights),
             "labels but decoder.vocab_size"),
        ]
        for name, variant, message in cases:
            with self.subTest(name):
                path = text_file
                if variant is not None:
                    path = synthetic.write_archive(os.path.join(self.root, "bad.nemo"), variant[0], variant[1],
                                                   self.tokenizer)
                models = os.path.join(self.root, "refused-" + name.replace(" ", "-"))
                with mock.patch("sys.stderr") as stderr:
                    self.assertEqual(main([path, "--models-dir", models]), 1)
                printed = "".join(call.args[0] for call in stderr.write.call_args_list)
                self.assertIn(message, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_full_disk_leaves_no_folder(self) -> None:
        path = synthetic.write_archive(os.path.join(self.root, "ok.nemo"), self.config, self.weights, self.tokenizer)
        models = os.path.join(self.root, "full-disk")
        no_space = OSError(errno.ENOSPC, "No space left on device")
        with mock.patch("model_convert.folder.open", create=True, side_effect=no_space), \
                mock.patch("sys.stderr") as stderr:
            self.assertEqual(main([path, "--models-dir", models]), 1)
        printed = "".join(call.args[0] for call in stderr.write.call_args_list)
        self.assertIn("disk is full", printed)
        self.assertEqual(os.listdir(models), [])

    def test_a_stop_landing_as_staging_is_made_leaves_nothing(self) -> None:
        """The application stops a conversion with SIGTERM, which lands between any two steps:
        also just after the weights' scratch file or the set's staging folder is on the disk,
        before the converter has its name in hand."""
        path = synthetic.write_archive(os.path.join(self.root, "stopped.nemo"), self.config, self.weights,
                                       self.tokenizer)
        real = {"open": os.open, "mkdir": os.mkdir}

        def made_then_stopped(call: str):
            def run(target, *args, **kwargs):
                result = real[call](target, *args, **kwargs)
                if ".partial-" in os.path.basename(os.fsdecode(target)):
                    if call == "open":
                        os.close(result)
                    raise Terminated()
                return result
            return run

        for call in ("open", "mkdir"):
            with self.subTest(call):
                models = os.path.join(self.root, "stopped-at-" + call)
                with mock.patch("os." + call, side_effect=made_then_stopped(call)):
                    self.assertEqual(main([path, "--models-dir", models]), 128 + signal.SIGTERM)
                self.assertEqual(os.listdir(models), [])


class Replacing(unittest.TestCase):
    """--force over a set already converted: the old set stays until the new one is complete."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="converter-test-")
        shape = synthetic.Shape(layers=1, vocab_size=1024)
        cls.path = synthetic.write_archive(os.path.join(cls.root, "v2.nemo"), synthetic.model_config(shape),
                                           synthetic.state_dict(shape, seed=3),
                                           synthetic.sentencepiece_model(synthetic.pieces(1024)))

    def converted_with_marker(self, name: str) -> str:
        """A models folder holding one converted set, marked so that its replacement shows."""
        models = os.path.join(self.root, name)
        self.assertEqual(main([self.path, "--models-dir", models]), 0)
        with open(os.path.join(models, "parakeet-tdt-0.6b-v2", "old-set"), "w") as f:
            f.write("kept")
        return models

    def test_a_failed_replacement_keeps_the_old_set(self) -> None:
        real_rename = os.rename

        def staging_cannot_move(source: str, destination: str) -> None:
            if ".partial-" in os.path.basename(source):
                raise OSError(errno.EXDEV, "Invalid cross-device link")
            real_rename(source, destination)

        cases = [
            ("writing the last file", [("model_convert.parakeet.convert.write_text",
                                        {"side_effect": OutputError("the disk is full while writing the vocabulary")})]),
            ("swapping the new set in", [("model_convert.folder._exchange",
                                          {"side_effect": OSError(errno.EXDEV, "Invalid cross-device link")})]),
            ("moving the new set in where sets cannot be swapped",
             [("model_convert.folder._exchange", {"return_value": False}),
              ("model_convert.folder.os.rename", {"side_effect": staging_cannot_move})]),
        ]
        for name, failures in cases:
            with self.subTest(name):
                models = self.converted_with_marker("failed-" + name.replace(" ", "-"))
                with contextlib.ExitStack() as patches:
                    for target, failure in failures:
                        patches.enter_context(mock.patch(target, **failure))
                    patches.enter_context(mock.patch("sys.stderr"))
                    self.assertEqual(main([self.path, "--models-dir", models, "--force"]), 1)
                self.assertEqual(os.listdir(models), ["parakeet-tdt-0.6b-v2"])
                folder = os.path.join(models, "parakeet-tdt-0.6b-v2")
                self.assertIn("old-set", os.listdir(folder))
                load(folder, "JointDecision.mlmodelc")

    def test_a_replacement_killed_at_any_step_keeps_a_set_in_place(self) -> None:
        """A kill runs no clean-up: after every step that renames, the set's name must still
        hold a whole set, old or new, and what is left beside it must be staging that a later
        start removes."""

        class Killed(BaseException):
            pass

        real_rename = os.rename
        real_exchange = getattr(folder_module, "_exchange", None)
        for kill_after in range(1, 5):
            with self.subTest(kill_after=kill_after):
                models = self.converted_with_marker(f"killed-after-{kill_after}")
                steps = [0]

                def step(real):
                    def run(*args):
                        result = real(*args)
                        steps[0] += 1
                        if steps[0] == kill_after:
                            raise Killed()
                        return result
                    return run

                try:
                    with mock.patch("model_convert.folder.os.rename", side_effect=step(real_rename)), \
                            mock.patch("model_convert.folder._exchange", create=True,
                                       side_effect=step(real_exchange) if real_exchange else None), \
                            mock.patch("model_convert.folder.shutil.rmtree"), mock.patch("sys.stdout"):
                        main([self.path, "--models-dir", models, "--force"])
                except Killed:
                    pass
                else:
                    break  # the replacement took fewer steps
                folder = os.path.join(models, "parakeet-tdt-0.6b-v2")
                self.assertTrue(os.path.isdir(folder), os.listdir(models))
                load(folder, "JointDecision.mlmodelc")
                left = [e for e in os.listdir(models) if e != "parakeet-tdt-0.6b-v2"]
                self.assertTrue(all(".partial-" in e for e in left), left)

    def test_a_finished_replacement_leaves_only_the_new_set(self) -> None:
        models = self.converted_with_marker("replaced")
        self.assertEqual(main([self.path, "--models-dir", models, "--force"]), 0)
        self.assertEqual(os.listdir(models), ["parakeet-tdt-0.6b-v2"])
        self.assertNotIn("old-set", os.listdir(os.path.join(models, "parakeet-tdt-0.6b-v2")))


if __name__ == "__main__":
    unittest.main()
