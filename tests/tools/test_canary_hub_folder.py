"""The model hub's folder form of a Canary checkpoint (config.json, processor_config.json,
model.safetensors, tokenizer.json) converts into the very set the .nemo archive of the same
weights gives, and a folder that is not one is refused by name."""
from __future__ import annotations

import json
import math
import os
import shutil
import unittest

import torch

import synthetic_canary
import synthetic_checkpoint as synthetic
from class_folder import class_folder
from model_convert.canary.convert import convert
from model_convert.canary.hub_folder import positions_table
from model_convert.cli import choose_kind
from model_convert.contract import CANARY, CONVERTER
from model_convert.errors import ConversionError
from model_convert.whisper.checkpoint import read_safetensors
from test_converter import load

torch.set_num_threads(2)

PROMPT = [16053, 7, 4, 16, 64, 64, 5, 9, 11, 13]


def inputs() -> dict:
    generator = torch.Generator().manual_seed(5)
    ids = torch.zeros(1, 128, dtype=torch.int32)
    ids[0, :len(PROMPT) + 3] = torch.tensor(PROMPT + [2000, 3000, 4000], dtype=torch.int32)
    filled = torch.zeros(1, 128)
    filled[0, :len(PROMPT) + 3] = 1
    audio_mask = torch.zeros(1, 188)
    audio_mask[0, :120] = 1
    return {
        "Preprocessor.mlmodelc": {"audio_signal": 0.1 * torch.randn(1, 240000, generator=generator),
                                  "audio_length": torch.tensor([52000], dtype=torch.int32)},
        "Encoder.mlmodelc": {"features": torch.randn(1, 128, 1501, generator=generator),
                             "features_length": torch.tensor([900], dtype=torch.int32)},
        "Decoder.mlmodelc": {"input_ids": ids, "decoder_mask": filled,
                             "encoder_embeddings": torch.randn(1, 188, 1024, generator=generator),
                             "encoder_mask": audio_mask},
        "Projection.mlmodelc": {"hidden": torch.randn(1, 1024, generator=generator)},
    }


def swap_english(tokenizer: dict) -> dict:
    """tokenizer.json with "<|en|>" and the piece at 62 swapped in the vocabulary and no added
    tokens to list them again."""
    vocab = tokenizer["model"]["vocab"]
    other = next(p for p, i in vocab.items() if i == 62)
    vocab["<|en|>"], vocab[other] = 62, 64
    tokenizer["added_tokens"] = []
    return tokenizer


def stage(name: str, precision: str) -> str:
    if precision == CANARY.int8Precision:
        return {"Encoder.mlmodelc": "EncoderInt8.mlmodelc", "Decoder.mlmodelc": "DecoderInt8.mlmodelc"}.get(name, name)
    return name


class HubFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="canary-hub-folder-test-")
        cls.shape = synthetic_canary.Shape()
        cls.weights = synthetic_canary.for_hub_folder(synthetic_canary.state_dict(cls.shape, seed=3))
        cls.folder = synthetic_canary.write_hub_folder(os.path.join(cls.root, "canary-1b-v2"), cls.shape, cls.weights)
        cls.archive = synthetic.write_archive(
            os.path.join(cls.root, "canary-1b-v2.nemo"), synthetic_canary.model_config(cls.shape), cls.weights,
            synthetic.sentencepiece_model(synthetic_canary.pieces(cls.shape.vocab_size)))

    def test_the_folder_converts_into_the_set_of_its_archive(self) -> None:
        # The published folder stores the output matrix beside the embedding it is tied to; a
        # folder that leaves it out is tied all the same.
        bare = synthetic_canary.write_hub_folder(os.path.join(self.root, "bare"), self.shape, self.weights,
                                                 stored_output=False)
        for folder, precision in ((self.folder, CANARY.fp16Precision), (self.folder, CANARY.int8Precision),
                                  (bare, CANARY.fp16Precision)):
            with self.subTest(folder=os.path.basename(folder), precision=precision):
                tag = f"{os.path.basename(folder)}-{precision}"
                from_folder = convert(folder, os.path.join(self.root, "folder-" + tag), precision=precision)
                from_archive = convert(self.archive, os.path.join(self.root, "archive-" + tag), precision=precision)
                self.assertEqual(os.path.basename(from_folder), CANARY.folder)
                for name, feed in inputs().items():
                    ours, _ = load(from_folder, stage(name, precision))
                    theirs, _ = load(from_archive, stage(name, precision))
                    expected = theirs(feed)
                    for key, value in ours(feed).items():
                        worst = float((value.double() - expected[key].double()).abs().max())
                        self.assertLessEqual(worst, 1e-5, f"{name} {key}")
                for name in ("vocab.json",):
                    with open(os.path.join(from_folder, name), encoding="utf-8") as ours_file, \
                            open(os.path.join(from_archive, name), encoding="utf-8") as theirs_file:
                        self.assertEqual(json.load(ours_file), json.load(theirs_file))
                _, description = load(from_folder, stage("Decoder.mlmodelc", precision))
                self.assertEqual(description["metadata"]["prompt_first_piece"], "\u2581")
                self.assertEqual(description["metadata"]["prompt_ids"], " ".join(map(str, PROMPT)))
                self.assertEqual(description["metadata"]["end_id"], "3")

    def test_the_decoder_positions_are_all_sines_then_all_cosines(self) -> None:
        # Four columns: the angles p and p / 100, their sines, then their cosines, halved.
        expected = torch.tensor([[math.sin(p), math.sin(p / 100), math.cos(p), math.cos(p / 100)]
                                 for p in range(3)]) / 2
        torch.testing.assert_close(positions_table(3, 4), expected)

    def test_the_prompt_is_the_one_its_tokenizer_numbers(self) -> None:
        # English moved to 62 in the vocabulary, as NeMo's own order has it.
        folder = os.path.join(self.root, "english-at-62")
        shutil.copytree(self.folder, folder)
        path = os.path.join(folder, "tokenizer.json")
        with open(path, encoding="utf-8") as f:
            tokenizer = swap_english(json.load(f))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(tokenizer, f, ensure_ascii=False)
        converted = convert(folder, os.path.join(self.root, "converted-62"))
        _, description = load(converted, "Decoder.mlmodelc")
        self.assertEqual(description["metadata"]["prompt_ids"], "16053 7 4 16 62 62 5 9 11 13")

    def test_the_kind_is_read_from_the_folder(self) -> None:
        self.assertEqual(choose_kind(self.folder, None).name, CONVERTER.kinds.canary)

    def test_refusals_name_the_fault(self) -> None:
        def edit_json(name, change):
            def apply(folder):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    value = change(json.load(f))
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(value, f)
            return apply

        def decoder(**changes):
            return edit_json("config.json", lambda c: {**c, "decoder_config": {**c["decoder_config"], **changes}})

        def edit_weights(change):
            def apply(folder):
                path = os.path.join(folder, "model.safetensors")
                tensors = read_safetensors(path)
                change(tensors)
                synthetic.write_safetensors(path, tensors)
            return apply

        def remove(name):
            return lambda folder: os.unlink(os.path.join(folder, name))

        def drop_english(tokenizer):
            vocab = tokenizer["model"]["vocab"]
            vocab["<|en-US|>"] = vocab.pop("<|en|>")
            tokenizer["added_tokens"] = []
            return tokenizer

        def misnumber_added(tokenizer):
            tokenizer["added_tokens"][5]["id"] = 6
            return tokenizer

        def bump(tensors, name):
            tensors[name] = tensors[name] + 1.0

        cases = [
            (edit_json("config.json", lambda c: {k: v for k, v in c.items() if k != "decoder_config"}),
             "has no decoder_config"),
            (decoder(hidden_act="gelu"), "hidden_act 'gelu'"),
            (decoder(attention_bias=False), "attention_bias is false"),
            (decoder(num_key_value_heads=2), "num_key_value_heads"),
            (decoder(head_dim=64), "head_dim 64"),
            (decoder(vocab_size=8192), "decoder_config.vocab_size 8192"),
            # Fewer positions than the recognizer's token buffer.
            (decoder(max_position_embeddings=64), "token buffer needs 128"),
            (decoder(max_position_embeddings=1 << 30), "positions"),
            (decoder(num_hidden_layers=2), "num_layers is 2"),
            (edit_json("config.json", lambda c: {**c, "eos_token_id": 2}), "eos_token_id 2"),
            (edit_json("config.json", lambda c: {**c, "decoder_start_token_id": 4}), "decoder_start_token_id 4"),
            (edit_json("config.json", lambda c: {**c, "tie_word_embeddings": "yes"}), "tie_word_embeddings"),
            (edit_json("processor_config.json", lambda p: {**p, "feature_extractor": {
                **p["feature_extractor"], "feature_size": 80}}), "num_mel_bins 128 but the front end has 80"),
            (edit_json("tokenizer.json", drop_english), "tokenizer.json has no piece '<|en|>'"),
            (edit_json("tokenizer.json", misnumber_added), "among its added tokens"),
            (edit_json("tokenizer.json", lambda t: {**t, "added_tokens": {}}), "added_tokens that are not a list"),
            # Tied in config.json, different in the file: which one the model computes is unknown.
            (edit_weights(lambda t: bump(t, "proj_out.weight")), "different proj_out.weight"),
            # A part the rebuild would leave out.
            (edit_weights(lambda t: t.update({"model.decoder.embed_positions.weight": torch.zeros(256, 1024)})),
             "'model.decoder.embed_positions.weight', which no part"),
            (edit_weights(lambda t: t.pop("model.decoder.layers.0.encoder_attn.k_proj.bias")),
             "second_sub_layer.key_net.bias"),
            (remove("tokenizer.json"), "holds no tokenizer.json"),
            (remove("model.safetensors"), "holds no model.safetensors"),
            (remove("processor_config.json"), "holds no processor_config.json"),
        ]
        for index, (change, message) in enumerate(cases):
            with self.subTest(message=message):
                # One copy at a time: each holds the whole checkpoint.
                folder = os.path.join(self.root, f"refused-{index}")
                shutil.copytree(self.folder, folder)
                try:
                    change(folder)
                    with self.assertRaises(ConversionError) as refused:
                        convert(folder, os.path.join(self.root, f"out-{index}"))
                    self.assertIn(message, str(refused.exception))
                    self.assertNotIn("\n", str(refused.exception))
                    self.assertFalse(os.path.exists(os.path.join(self.root, f"out-{index}", CANARY.folder)))
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
