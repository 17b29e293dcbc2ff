"""The NeuTTS converters on synthetic checkpoints of the publisher's layouts: the prefill and
decode models against a plain forward of the backbone (logits, the cache where the decode reads
it, step after step on a half-precision cache), the codec against a plain forward that keeps
the attention's rotation (so leaving it out is shown to change nothing), the folder's
metadata (geometry, prompt form, emotion tokens), the two kinds writing beside each other in
either order, and the refusals of checkpoints the engine cannot serve."""
from __future__ import annotations

import json
import os
import shutil
import tempfile
import unittest

import torch

import neutts_reference as reference
import synthetic_neutts as synthetic
from class_folder import class_folder
from model_convert.contract import COMPILED_MODEL, NEUTTS
from model_convert.errors import ConversionError, MissingTensor, NotACheckpoint, UnsupportedModel
from model_convert.neutts.convert import convert_backbone, convert_codec

F = NEUTTS.features


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write_json(path, document):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f)


class NeuTtsConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = class_folder(cls)
        cls.backbone = synthetic.write_backbone(os.path.join(cls.base, "neutts-air"), dtype=torch.float32)
        cls.codec = synthetic.write_codec(os.path.join(cls.base, "neucodec"))
        cls.models = os.path.join(cls.base, "models")
        convert_codec(cls.codec, cls.models)
        cls.folder = convert_backbone(cls.backbone, cls.models)
        cls.config = read_json(os.path.join(cls.backbone, "config.json"))
        from model_convert.whisper.checkpoint import read_safetensors
        cls.tensors = read_safetensors(os.path.join(cls.backbone, "model.safetensors"))

    def load(self, name):
        return torch.jit.load(os.path.join(self.folder, name, COMPILED_MODEL.archive))

    def description(self, name):
        return read_json(os.path.join(self.folder, name, COMPILED_MODEL.description))

    def test_the_prefill_and_the_decode_steps_follow_the_backbone(self):
        ids = torch.randint(0, self.config["vocab_size"], (14,), generator=torch.Generator().manual_seed(2))
        expected, caches = reference.backbone_logits(self.tensors, self.config, ids)
        window = torch.zeros(1, 768, dtype=torch.int32)
        window[0, :10] = ids[:10].to(torch.int32)
        with torch.no_grad():
            out = self.load(NEUTTS.prefill)({F.inputIds: window, F.inputLength: torch.tensor([10], dtype=torch.int32)})
        torch.testing.assert_close(out[F.logitsLast][0].double(), expected[9], rtol=1e-4, atol=1e-4)
        layers, kv_heads, d = 2, 2, 8
        keys = out[F.keyCache].reshape(layers, kv_heads, 2048, d)
        values = out[F.valueCache].reshape(layers, kv_heads, 2048, d)
        for layer in range(layers):
            torch.testing.assert_close(keys[layer, :, :10].double(), caches[layer][0][:, :10], rtol=1e-4, atol=1e-4)
            torch.testing.assert_close(values[layer, :, :10].double(), caches[layer][1][:, :10], rtol=1e-4, atol=1e-4)
        state = {}
        for layer in range(layers):
            state[F.keyStatePrefix + str(layer)] = keys[layer].reshape(-1).half().clone()
            state[F.valueStatePrefix + str(layer)] = values[layer].reshape(-1).half().clone()
        decode = self.load(NEUTTS.decode)
        for position in range(10, 14):
            with torch.no_grad():
                logits = decode({F.inputIds: ids[position].reshape(1, 1).to(torch.int32),
                                 F.position: torch.tensor([position], dtype=torch.int32)}, state)[F.logits]
            torch.testing.assert_close(logits[0].double(), expected[position], rtol=2e-2, atol=2e-2)

    def test_the_codec_gives_the_publishers_audio_without_the_rotation(self):
        tensors = torch.load(os.path.join(self.codec, "pytorch_model.bin"))
        codes = torch.tensor([[0, 65535, 4660, 17, 40000, 1234, 9]], dtype=torch.int32)
        expected = reference.codec_audio(tensors, codes[0])
        with torch.no_grad():
            audio = self.load(NEUTTS.codec)({F.codes: codes})[F.audio]
        self.assertEqual(list(audio.shape), [1, 7 * 480])
        torch.testing.assert_close(audio[0].double(), expected, rtol=1e-3, atol=1e-4)
        self.assertIn("rotation_left_out_difference", self.description(NEUTTS.codec)["metadata"])

    def test_the_folder_describes_the_checkpoints_geometry_and_prompt(self):
        decode = self.description(NEUTTS.decode)
        self.assertEqual(len(decode["states"]), 2 * 2)
        self.assertEqual(decode["states"][0], {"name": "kv_k_0", "type": "float16", "shape": [2 * 2048 * 8]})
        prefill = self.description(NEUTTS.prefill)
        self.assertEqual(prefill["outputs"][1]["shape"], [2 * 2 * 2048 * 8])
        self.assertEqual(prefill["metadata"][NEUTTS.promptFormKey], NEUTTS.chatPromptForm)
        self.assertEqual(prefill["metadata"]["emotion_tokens"], "none")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted([NEUTTS.prefill, NEUTTS.decode, NEUTTS.codec, NEUTTS.tokenizer]))

        plain = synthetic.write_backbone(os.path.join(self.base, "plain"), chat=False, emotions=["ANGRY", "HAPPY"])
        other = os.path.join(self.base, "plain-models")
        convert_backbone(plain, other)
        metadata = read_json(os.path.join(other, NEUTTS.folder, NEUTTS.prefill, COMPILED_MODEL.description))["metadata"]
        self.assertNotIn(NEUTTS.promptFormKey, metadata)
        self.assertEqual(metadata["emotion_tokens"], "ANGRY HAPPY")

    def copy(self, name, change):
        folder = os.path.join(tempfile.mkdtemp(dir=self.base), name)
        shutil.copytree(self.backbone if name == "backbone" else self.codec, folder)
        change(folder)
        return folder

    def test_checkpoints_the_engine_cannot_serve_are_refused_in_one_line(self):
        def config(**changes):
            def change(folder):
                path = os.path.join(folder, "config.json")
                document = read_json(path)
                document.update(changes)
                write_json(path, document)
            return change

        def tokens(folder):
            path = os.path.join(folder, "tokenizer.json")
            document = read_json(path)
            document["added_tokens"][-1]["id"] += 1
            write_json(path, document)

        def codec(edit):
            def change(folder):
                path = os.path.join(folder, "pytorch_model.bin")
                tensors = torch.load(path)
                edit(tensors)
                torch.save(tensors, path)
            return change

        def objects(folder):
            torch.save({"model": torch.nn.Linear(1, 1)}, os.path.join(folder, "pytorch_model.bin"))

        cases = [
            ("another architecture", "backbone", config(model_type="llama"), UnsupportedModel, "'qwen2' backbones only"),
            ("scaled rotary positions", "backbone", config(rope_scaling={"type": "yarn", "factor": 4.0}),
             UnsupportedModel, "rope_scaling"),
            ("a missing size", "backbone", config(num_key_value_heads=None), NotACheckpoint, "num_key_value_heads"),
            ("speech tokens out of order", "backbone", tokens, UnsupportedModel, "not consecutive"),
            ("no weights", "backbone", lambda f: os.remove(os.path.join(f, "model.safetensors")), NotACheckpoint,
             "neither model.safetensors"),
            ("a codec without its head", "codec", codec(lambda t: t.pop("generator.head.out.weight")), MissingTensor,
             "generator.head.out.weight"),
            ("another window", "codec", codec(lambda t: t.update({"generator.head.istft.window": torch.ones(1920)})),
             UnsupportedModel, "periodic Hann"),
            ("digits read the other way", "codec",
             codec(lambda t: t.update({"generator.quantizer.layers.0._basis": 4 ** torch.arange(7, -1, -1)})),
             UnsupportedModel, "_basis is"),
            ("pickled objects", "codec", objects, NotACheckpoint, "NeuCodec"),
        ]
        for name, kind, change, error, message in cases:
            with self.subTest(name):
                convert = convert_backbone if kind == "backbone" else convert_codec
                target = os.path.join(self.base, "refused")
                with self.assertRaisesRegex(error, message) as caught:
                    convert(self.copy(kind, change), target)
                self.assertIsInstance(caught.exception, ConversionError)
                self.assertNotIn("\n", str(caught.exception))
                self.assertFalse(os.path.exists(os.path.join(target, NEUTTS.folder)))


if __name__ == "__main__":
    unittest.main()
