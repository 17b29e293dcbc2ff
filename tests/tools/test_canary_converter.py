"""The Canary converter against a synthetic checkpoint of the canary-1b-v2 layout: the set's
four stages compute what the publisher's front end, encoder, decoder and output layer compute
on the same weights, in both precisions; vocab.json holds the tokenizer's pieces; anything
the recognizer cannot run is refused in one line."""
from __future__ import annotations

import json
import os
import shutil
import tempfile
import unittest

import numpy as np
import torch

import canary_reference
import reference
import synthetic_canary
import synthetic_checkpoint as synthetic
from class_folder import class_folder
from model_convert import cli
from model_convert.canary.convert import write_set
from model_convert.canary.vocabulary import PromptIds, prompt_ids
from model_convert.errors import ConversionError
from model_convert.nemo.archive import Checkpoint
from test_converter import FLOAT_TOLERANCE, INT8_RELATIVE_ERROR, check_against_description, load

torch.set_num_threads(2)

PROMPT = [16053, 7, 4, 16, 64, 64, 5, 9, 11, 13]
# The ids of nvidia/canary-1b-v2's tokenizer.json (its vocabulary and added tokens agree) for
# the pieces of the recognizer's prompt and its end token.
PUBLISHED_IDS = {"\u2581": 16053, "<|startofcontext|>": 7, "<|startoftranscript|>": 4, "<|emo:undefined|>": 16,
                 "<|en|>": 64, "<|pnc|>": 5, "<|noitn|>": 9, "<|notimestamp|>": 11, "<|nodiarize|>": 13,
                 "<|endoftext|>": 3}


def relative_error(got: torch.Tensor, expected: torch.Tensor) -> float:
    return float((got - expected).norm() / expected.norm())


class ConvertedSet(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="canary-test-")
        cls.shape = synthetic_canary.Shape()
        cls.weights = synthetic_canary.state_dict(cls.shape, seed=1)
        path = synthetic.write_archive(os.path.join(cls.root, "canary-1b-v2.nemo"),
                                       synthetic_canary.model_config(cls.shape), cls.weights,
                                       synthetic.sentencepiece_model(synthetic_canary.pieces(cls.shape.vocab_size)))
        cls.models = os.path.join(cls.root, "models")
        for precision in ("fp16", "int8"):
            assert cli.main([path, "--models-dir", cls.models, "--canary-precision", precision, "--force"]) == 0
        cls.folder = os.path.join(cls.models, "canary-1b-v2")
        # A short recording in its 15 s window, as the recognizer hands it over.
        generator = np.random.default_rng(3)
        cls.count = 52000
        cls.samples = np.zeros(240000, dtype=np.float32)
        cls.samples[:cls.count] = generator.normal(0, 0.1, cls.count).astype(np.float32)
        preprocessor, _ = load(cls.folder, "Preprocessor.mlmodelc")
        cls.processed = preprocessor({"audio_signal": torch.from_numpy(cls.samples)[None],
                                      "audio_length": torch.tensor([cls.count], dtype=torch.int32)})
        cls.expected_frames, cls.frames = reference.encoder(
            cls.weights, cls.processed["processed"][0], int(cls.processed["processed_length"][0]), cls.shape.layers,
            xscaling=False)

    def test_the_set_holds_both_precisions_and_the_vocabulary(self) -> None:
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["Decoder.mlmodelc", "DecoderInt8.mlmodelc", "Encoder.mlmodelc", "EncoderInt8.mlmodelc",
                          "Preprocessor.mlmodelc", "Projection.mlmodelc", "vocab.json"])
        self.assertEqual(os.listdir(self.models), ["canary-1b-v2"])
        with open(os.path.join(self.folder, "vocab.json"), encoding="utf-8") as f:
            vocabulary = json.load(f)
        pieces = synthetic_canary.pieces(self.shape.vocab_size)
        self.assertEqual(vocabulary, {str(i): piece for i, piece in enumerate(pieces)})
        for name in ("Decoder.mlmodelc", "DecoderInt8.mlmodelc"):
            _, description = load(self.folder, name)
            self.assertEqual(description["metadata"]["prompt_first_piece"], "\u2581")
            self.assertEqual(description["metadata"]["prompt_ids"], " ".join(map(str, PROMPT)))
            self.assertEqual(description["metadata"]["end_id"], "3")

    def test_the_front_end_computes_the_publishers_features(self) -> None:
        _, description = load(self.folder, "Preprocessor.mlmodelc")
        check_against_description(self, description, self.processed)
        expected, count = reference.front_end(self.samples, self.count)
        self.assertEqual(int(self.processed["processed_length"][0]), count)
        np.testing.assert_allclose(self.processed["processed"][0].numpy(), expected, atol=FLOAT_TOLERANCE)

    def test_the_encoder_computes_the_publishers_frames_time_major(self) -> None:
        for name, tolerance in (("Encoder.mlmodelc", None), ("EncoderInt8.mlmodelc", INT8_RELATIVE_ERROR)):
            with self.subTest(name):
                encoder, description = load(self.folder, name)
                encoder.prepare_constants()
                out = encoder({"features": self.processed["processed"],
                               "features_length": self.processed["processed_length"]})
                check_against_description(self, description, out)
                self.assertEqual(int(out["encoder_length"][0]), self.frames)
                got = out["encoder"][0, :self.frames]
                expected = self.expected_frames[:, :self.frames].t()
                if tolerance is None:
                    torch.testing.assert_close(got, expected, atol=FLOAT_TOLERANCE, rtol=FLOAT_TOLERANCE)
                else:
                    self.assertLess(relative_error(got, expected), tolerance)

    def test_the_decoder_and_output_layer_compute_the_publishers_next_token_scores(self) -> None:
        audio = self.expected_frames.t()[:188].contiguous()
        audio = torch.cat([audio, torch.zeros(188 - audio.shape[0], 1024)])
        audio_valid = torch.arange(188) < self.frames
        tokens = PROMPT + [1200, 3000, 45]
        ids = torch.zeros(1, 128, dtype=torch.int32)
        ids[0, :len(tokens)] = torch.tensor(tokens, dtype=torch.int32)
        filled = (torch.arange(128) < len(tokens)).float()[None]
        expected = canary_reference.decoder(self.weights, tokens, audio, audio_valid, self.shape.decoder_layers)
        projection, projection_description = load(self.folder, "Projection.mlmodelc")
        for name, tolerance in (("Decoder.mlmodelc", None), ("DecoderInt8.mlmodelc", INT8_RELATIVE_ERROR)):
            with self.subTest(name):
                decoder, description = load(self.folder, name)
                out = decoder({"input_ids": ids, "decoder_mask": filled, "encoder_embeddings": audio[None],
                               "encoder_mask": audio_valid.float()[None]})
                check_against_description(self, description, out)
                got = out["decoder"][0, :len(tokens)]
                if tolerance is None:
                    torch.testing.assert_close(got, expected, atol=FLOAT_TOLERANCE, rtol=FLOAT_TOLERANCE)
                else:
                    self.assertLess(relative_error(got, expected), tolerance)
                # The unfilled positions after the last token are never read: left at zero.
                self.assertEqual(float(out["decoder"][0, len(tokens):].abs().max()), 0.0)
        scores = projection({"hidden": expected[-1:]})
        check_against_description(self, projection_description, scores)
        torch.testing.assert_close(scores["logits"][0], canary_reference.logits(self.weights, expected[-1]),
                                   atol=FLOAT_TOLERANCE, rtol=FLOAT_TOLERANCE)


class Refusals(unittest.TestCase):
    """Each refusal of a checkpoint the recognizer cannot run, in one line and before any
    folder is made."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="canary-refusals-")
        cls.shape = synthetic_canary.Shape(positions=128)
        cls.config = synthetic_canary.model_config(cls.shape)
        cls.weights = synthetic_canary.state_dict(cls.shape, seed=2)
        cls.pieces = synthetic_canary.pieces(cls.shape.vocab_size)

    def test_each_refusal_names_its_cause(self) -> None:
        def config(**changes) -> dict:
            return synthetic.changed_config(self.config, **changes)

        no_pnc = [piece if piece != "<|pnc|>" else "<|pnc2|>" for piece in self.pieces]
        short = {k: (v[:64] if k.endswith("pos_enc") else v) for k, v in self.weights.items()}
        bridged = dict(self.weights, **{"transf_encoder.layers.0.first_sub_layer.query_net.weight": torch.zeros(4)})
        cases = [
            ("the first Canary's prompt", config(prompt_format="canary"), self.weights, self.pieces,
             "prompt_format is 'canary'; the recognizer writes the prompt of 'canary2'"),
            ("one tokenizer per language", config(tokenizer__type="agg"), self.weights, self.pieces,
             "tokenizer.type is 'agg'"),
            ("no piece the prompt writes", self.config, self.weights, no_pnc,
             "inside " + os.path.join(self.root, "canary.nemo") + " has no piece '<|pnc|>'"),
            ("too few positions", config(transf_decoder__config_dict__max_sequence_length=64), short, self.pieces,
             "the decoder has 64 positions (max_sequence_length 64); the recognizer's token buffer needs 128"),
            ("layers between encoder and decoder", config(transf_encoder__num_layers=1), bridged, self.pieces,
             "transf_encoder has 1 layers"),
            ("a post-LN decoder", config(transf_decoder__config_dict__pre_ln=False), self.weights, self.pieces,
             "transf_decoder.config_dict.pre_ln is False"),
            ("another activation", config(transf_decoder__config_dict__hidden_act="gelu"), self.weights,
             self.pieces, "transf_decoder.config_dict.hidden_act is 'gelu'"),
            ("learned positions", config(transf_decoder__config_dict__learn_positional_encodings=True), self.weights,
             self.pieces, "transf_decoder.config_dict.learn_positional_encodings is True"),
            ("token types", config(transf_decoder__config_dict__num_token_types=2), self.weights, self.pieces,
             "transf_decoder.config_dict.num_token_types is 2"),
            # What the release's config says of its sizes is compared with the tensors it stores.
            ("decoder layers the weights lack", config(transf_decoder__config_dict__num_layers=8), self.weights,
             self.pieces, "transf_decoder.config_dict.num_layers is 8 but the weights hold 1 decoder layers"),
            ("encoder layers the weights lack", config(encoder__n_layers=32), self.weights, self.pieces,
             "encoder.n_layers is 32 but the weights hold layers [0]"),
            ("positions the table lacks", config(transf_decoder__config_dict__max_sequence_length=512), self.weights,
             self.pieces, "the decoder has 128 positions (max_sequence_length 512)"),
            ("a tokenizer of another size", self.config, self.weights,
             self.pieces + [f"\u2581extra{i}" for i in range(8)],
             "'transf_decoder._embedding.token_embedding.weight' has shape [16384, 1024], expected [16392, 1024]"),
            ("a projection between encoder and decoder", config(model_defaults__lm_dec_hidden=512), self.weights,
             self.pieces, "encoder_decoder_proj) is not rebuilt"),
        ]
        for name, changed, weights, pieces, message in cases:
            with self.subTest(name):
                checkpoint = Checkpoint(os.path.join(self.root, "canary.nemo"), changed, weights,
                                        synthetic.sentencepiece_model(pieces))
                models = os.path.join(self.root, "refused")
                with self.assertRaises(ConversionError) as refused:
                    write_set(checkpoint, models)
                self.assertIn(message, str(refused.exception))
                self.assertNotIn("\n", str(refused.exception))
                self.assertFalse(os.path.exists(models))

    def test_the_archive_tells_its_kind(self) -> None:
        untargeted = {k: v for k, v in self.config.items() if k != "target"}
        cases = [("by its class", self.config, cli.NAMES.canary), ("by its fields", untargeted, cli.NAMES.canary),
                 ("another family", synthetic.model_config(synthetic.Shape(layers=1)), cli.NAMES.parakeet)]
        for name, config, kind in cases:
            with self.subTest(name):
                path = synthetic.write_archive(os.path.join(self.root, "kind.nemo"), config, {}, None)
                self.assertEqual(cli.choose_kind(path, None).name, kind)



class PromptPieces(unittest.TestCase):
    """The prompt and end token are looked up by piece in the checkpoint's own tokenizer."""

    def test_each_piece_is_found_by_its_text(self) -> None:
        standard = synthetic_canary.pieces(16384)
        # The fixture numbers the pieces as the published tokenizer does.
        self.assertEqual({piece: standard.index(piece) for piece in PUBLISHED_IDS}, PUBLISHED_IDS)
        moved = list(standard)
        moved[3], moved[1200] = moved[1200], moved[3]  # the end token anywhere
        cases = [
            ("canary-1b-v2's tokenizer", standard, PROMPT, 3),
            ("NeMo's order", synthetic_canary.nemo_order(standard), [16053, 7, 4, 16, 62, 62, 5, 9, 11, 13], 3),
            ("the end token moved", moved, PROMPT, 1200),
        ]
        for name, pieces, prompt, end in cases:
            with self.subTest(name):
                self.assertEqual(prompt_ids(pieces, "tokenizer"), PromptIds(prompt=prompt, end=end))

    def test_a_missing_or_doubled_piece_is_refused(self) -> None:
        standard = synthetic_canary.pieces(16384)
        cases = [
            ("no English", [p if p != "<|en|>" else "<|en-US|>" for p in standard], "has no piece '<|en|>'"),
            ("no end token", [p if p != "<|endoftext|>" else "</s>" for p in standard],
             "has no piece '<|endoftext|>'"),
            ("no lone word mark", [p if p != "\u2581" else "\u2581\u2581" for p in standard], "has no piece '\u2581'"),
            ("English twice", standard[:100] + ["<|en|>"], "lists '<|en|>' as both token 64 and token 100"),
        ]
        for name, pieces, message in cases:
            with self.subTest(name):
                with self.assertRaises(ConversionError) as refused:
                    prompt_ids(pieces, "tokenizer.json")
                self.assertIn("tokenizer.json " + message, str(refused.exception))

    def test_an_archive_in_nemos_order_converts_with_its_own_ids(self) -> None:
        root = tempfile.mkdtemp(prefix="canary-nemo-order-")
        self.addCleanup(shutil.rmtree, root, True)
        shape = synthetic_canary.Shape(positions=128)
        pieces = synthetic_canary.nemo_order(synthetic_canary.pieces(shape.vocab_size))
        path = synthetic.write_archive(os.path.join(root, "canary-1b-v2.nemo"), synthetic_canary.model_config(shape),
                                       synthetic_canary.state_dict(shape, seed=4), synthetic.sentencepiece_model(pieces))
        models = os.path.join(root, "models")
        self.assertEqual(cli.main([path, "--models-dir", models, "--canary-precision", "fp16"]), 0)
        _, description = load(os.path.join(models, "canary-1b-v2"), "Decoder.mlmodelc")
        self.assertEqual(description["metadata"]["prompt_ids"], "16053 7 4 16 62 62 5 9 11 13")
        self.assertEqual(description["metadata"]["end_id"], "3")


if __name__ == "__main__":
    unittest.main()
