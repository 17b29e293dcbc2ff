"""The model hub's folder form of a Parakeet TDT checkpoint (config.json, model.safetensors,
tokenizer.json) converts into the very set the .nemo archive of the same weights gives, and a
folder that is not one is refused by name."""
from __future__ import annotations

import json
import os
import shutil
import unittest

import torch

import synthetic_checkpoint as synthetic
from class_folder import class_folder
from model_convert.cli import choose_kind
from model_convert.contract import CONVERTER
from model_convert.errors import ConversionError
from model_convert.parakeet.convert import convert
from test_converter import load

torch.set_num_threads(2)

NETWORKS = ("Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc")


def inputs(shape: synthetic.Shape) -> dict:
    generator = torch.Generator().manual_seed(5)
    frames = 1 + 12000 // 160
    state = torch.zeros(2, 1, shape.pred)
    return {
        "Preprocessor.mlmodelc": {"audio_signal": 0.1 * torch.randn(1, 12000, generator=generator),
                                  "audio_length": torch.tensor([11000], dtype=torch.int32)},
        "Encoder.mlmodelc": {"mel": torch.randn(1, shape.mel_bands, frames, generator=generator),
                             "mel_length": torch.tensor([frames - 3], dtype=torch.int32)},
        "Decoder.mlmodelc": {"targets": torch.tensor([[17]], dtype=torch.int32),
                             "target_length": torch.tensor([1], dtype=torch.int32),
                             "h_in": state + 0.1, "c_in": state - 0.1},
        "JointDecisionv3.mlmodelc": {"encoder_step": torch.randn(1, shape.d_model, 1, generator=generator),
                                     "decoder_step": torch.randn(1, shape.pred, 1, generator=generator)},
    }


class HubFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="hub-folder-test-")
        cls.shape = synthetic.Shape(layers=2)
        cls.weights = synthetic.without_hub_biases(synthetic.state_dict(cls.shape, seed=4))
        cls.folder = synthetic.write_hub_folder(os.path.join(cls.root, "parakeet-tdt-0.6b-v3"), cls.shape, cls.weights)

    def archive(self, xscaling: bool) -> str:
        config = synthetic.model_config(self.shape)
        config["encoder"]["xscaling"] = xscaling
        return synthetic.write_archive(os.path.join(self.root, f"v3-{xscaling}.nemo"), config, self.weights,
                                       synthetic.sentencepiece_model(synthetic.pieces(self.shape.vocab_size)))

    def test_the_folder_converts_into_the_set_of_its_archive(self) -> None:
        # The published folder says scale_input false; a folder that scales its input matches
        # an archive with xscaling.
        for scale_input in (False, True):
            folder = self.folder
            if scale_input:
                folder = synthetic.write_hub_folder(os.path.join(self.root, "scaled"), self.shape, self.weights)
                with open(os.path.join(folder, "config.json"), encoding="utf-8") as f:
                    config = json.load(f)
                config["encoder_config"]["scale_input"] = True
                with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
                    json.dump(config, f)
            for precision in (CONVERTER.float32Precision, CONVERTER.int8Precision):
                with self.subTest(scale_input=scale_input, precision=precision):
                    tag = f"{scale_input}-{precision}"
                    from_folder = convert(folder, os.path.join(self.root, "folder-" + tag), precision=precision)
                    from_archive = convert(self.archive(scale_input), os.path.join(self.root, "archive-" + tag),
                                           precision=precision)
                    self.assertEqual(os.path.basename(from_folder), "parakeet-tdt-0.6b-v3" + (
                        "-float32" if precision == CONVERTER.float32Precision else ""))
                    for name, feed in inputs(self.shape).items():
                        ours, _ = load(from_folder, name)
                        theirs, _ = load(from_archive, name)
                        expected = theirs(feed)
                        for key, value in ours(feed).items():
                            worst = float((value.double() - expected[key].double()).abs().max())
                            self.assertLessEqual(worst, 1e-5, f"{name} {key}")
                    for vocabulary in (from_folder, from_archive):
                        with open(os.path.join(vocabulary, "parakeet_vocab.json"), encoding="utf-8") as f:
                            self.assertEqual(json.load(f)["8191"], "\u2581w8191")

    def test_the_kind_is_read_from_the_folder(self) -> None:
        self.assertEqual(choose_kind(self.folder, None).name, CONVERTER.kinds.parakeet)
        whisper = os.path.join(self.root, "whisper")
        os.makedirs(whisper, exist_ok=True)
        with open(os.path.join(whisper, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"model_type": "whisper"}, f)
        self.assertEqual(choose_kind(whisper, None).name, CONVERTER.kinds.whisper)

    def test_refusals_name_the_fault(self) -> None:
        def tokenizer_with(vocab):
            return {"model": {"type": "BPE", "vocab": vocab}}

        pieces = {p: i for i, p in enumerate(synthetic.pieces(self.shape.vocab_size))}
        cases = [
            ("config.json", {"model_type": "parakeet_tdt", "vocab_size": 8193}, "encoder_config"),
            ("config.json", lambda c: {**c, "blank_token_id": 0}, "blank_token_id 0"),
            ("config.json", lambda c: {**c, "hidden_act": "tanh"}, "hidden_act 'tanh'"),
            ("config.json", lambda c: {**c, "encoder_config": {**c["encoder_config"], "num_mel_bins": 80}},
             "num_mel_bins 80"),
            # What the data sheet leaves unconfirmed is read from the folder, never assumed.
            *[("config.json", lambda c, key=key: {**c, "encoder_config": {
                k: v for k, v in c["encoder_config"].items() if k != key}}, f"encoder_config gives no {key}")
              for key in ("scale_input", "conv_kernel_size", "max_position_embeddings", "num_mel_bins")],
            ("config.json", lambda c: {k: v for k, v in c.items() if k != "num_decoder_layers"},
             "config.json gives no num_decoder_layers"),
            ("config.json", {"model_type": "parakeet_tdt", "vocab_size": 8193, "encoder_config": 3}, "encoder_config"),
            ("tokenizer.json", "[" * 5000, "tokenizer.json nests deeper than"),
            ("processor_config.json", {"processor_class": "ParakeetProcessor"}, "feature_extractor"),
            ("processor_config.json", {"feature_extractor": {"sampling_rate": 16000}},
             "processor_config.json gives no feature_size"),
            ("tokenizer.json", tokenizer_with({**pieces, "\u2581w1": 8191}), "gives the id 8191 to two pieces"),
            ("tokenizer.json", tokenizer_with({p: i for p, i in pieces.items() if i != 40}), "no piece for id 40"),
            ("tokenizer.json", {"model": {"type": "BPE"}}, "holds no vocabulary"),
            ("tokenizer.json", None, "holds no tokenizer.json"),
            ("model.safetensors", None, "holds no model.safetensors"),
        ]
        for index, (name, replacement, message) in enumerate(cases):
            with self.subTest(file=name, message=message):
                # One copy at a time: each holds the whole checkpoint.
                folder = os.path.join(self.root, f"refused-{index}")
                shutil.copytree(self.folder, folder)
                try:
                    path = os.path.join(folder, name)
                    if replacement is None:
                        os.unlink(path)
                    else:
                        if callable(replacement):
                            with open(path, encoding="utf-8") as f:
                                replacement = replacement(json.load(f))
                        with open(path, "w", encoding="utf-8") as f:
                            if isinstance(replacement, str):
                                f.write(replacement)
                            else:
                                json.dump(replacement, f)
                    with self.assertRaises(ConversionError) as refused:
                        convert(folder, os.path.join(self.root, f"out-{index}"))
                    self.assertIn(message, str(refused.exception))
                    self.assertFalse(os.path.exists(os.path.join(self.root, f"out-{index}", "parakeet-tdt-0.6b-v3")))
                finally:
                    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
