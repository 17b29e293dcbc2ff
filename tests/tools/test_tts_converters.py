"""The Kokoro and StyleTTS2 converters on synthetic checkpoints of the published layouts: the
converted stages, frozen as the application loads them, give the numbers of a plain reference
forward of the publishers' networks (tts_reference.py) on the same weights and random draws;
the sampler's style does not depend on the padding of the text; what each converter refuses
with its one-line message, leaving nothing behind."""
from __future__ import annotations

import contextlib
import io
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from functools import partial
from typing import Callable, Dict

import torch
import yaml

import synthetic_tts as synthetic
import tts_reference as ref
from class_folder import class_folder
from model_convert.cli import main
from model_convert.contract import KOKORO, STYLETTS2
from model_convert.kokoro.checkpoint import read_checkpoint as read_kokoro
from model_convert.kokoro.stages import build_stages as kokoro_stages
from model_convert.styletts2.checkpoint import read_checkpoint as read_styletts2

torch.set_num_threads(2)

PREFIX = "convert-model: "
TOLERANCE = 1e-4


def frozen(folder: str, name: str) -> torch.jit.ScriptModule:
    """A converted stage as the application runs it: loaded, then frozen."""
    return torch.jit.freeze(torch.jit.load(os.path.join(folder, name, "model.pt")).eval())


def largest_difference(a: torch.Tensor, b: torch.Tensor) -> float:
    assert a.shape == b.shape, (a.shape, b.shape)
    return float((a - b).abs().max())


def run_cli(arguments) -> tuple:
    """The converter's exit status and what it printed on standard error."""
    errors = io.StringIO()
    with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
        status = main(arguments)
    return status, errors.getvalue()


class PicklePayload:
    """Unpickled by anything that runs what a pickle names, it creates `marker`."""

    def __init__(self, marker: str) -> None:
        self.marker = marker

    def __reduce__(self):
        return os.system, (f"touch {shlex.quote(self.marker)}",)


class ConverterCase(unittest.TestCase):
    """Each converter's test names its checkpoint's config file, how it is read and written,
    and where in the config and in the checkpoint's data the model's part lies."""
    scratch: str
    config_name: str
    load_config: Callable
    dump_config: Callable

    @staticmethod
    def model_config(config: Dict) -> Dict:
        return config

    @staticmethod
    def model_data(data: Dict) -> Dict:
        return data

    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = class_folder(cls)

    @classmethod
    def convert_synthetic(cls, write: Callable[[str], str], kind: str) -> None:
        """The synthetic checkpoint `write` puts in scratch/source, converted into scratch/models
        as the convert command does."""
        cls.source = os.path.join(cls.scratch, "source")
        cls.checkpoint = write(cls.source)
        cls.models = os.path.join(cls.scratch, "models")
        status, errors = run_cli([cls.checkpoint, "--kind", kind, "--models-dir", cls.models])
        assert status == 0, errors

    def assertRefused(self, arguments, models: str, expected: str) -> None:
        status, errors = run_cli(arguments + ["--models-dir", models])
        self.assertEqual(status, 1)
        self.assertEqual(len(errors.strip().splitlines()), 1, errors)
        self.assertTrue(errors.startswith(PREFIX), errors)
        self.assertIn(expected, errors)
        leftovers = [entry for entry in os.listdir(models) if not entry.startswith(".checkpoints")] \
            if os.path.isdir(models) else []
        self.assertEqual(leftovers, [])

    def edited(self, config_edit: Callable[[Dict], None] = None, data_edit: Callable[[Dict], None] = None) -> str:
        """A copy of the synthetic checkpoint, its config's model part given to `config_edit` and
        its data's to `data_edit`."""
        folder = os.path.join(tempfile.mkdtemp(dir=self.scratch), "checkpoint")
        shutil.copytree(self.source, folder, ignore=shutil.ignore_patterns("models"))
        path = os.path.join(folder, os.path.basename(self.checkpoint))
        if config_edit:
            config_path = os.path.join(folder, self.config_name)
            with open(config_path, encoding="utf-8") as f:
                config = self.load_config(f)
            config_edit(self.model_config(config))
            with open(config_path, "w", encoding="utf-8") as f:
                self.dump_config(config, f)
        if data_edit:
            data = torch.load(path)
            data_edit(self.model_data(data))
            torch.save(data, path)
        return path

    def without_config(self) -> str:
        path = self.edited()
        os.remove(os.path.join(os.path.dirname(path), self.config_name))
        return path

    def torchscript(self) -> str:
        """The checkpoint replaced by a TorchScript archive."""
        path = self.edited()
        torch.jit.save(torch.jit.script(torch.nn.Linear(2, 2)), path)
        return path


class KokoroConverterTest(ConverterCase):
    config_name = "config.json"
    load_config = staticmethod(json.load)
    dump_config = staticmethod(json.dump)

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.convert_synthetic(partial(synthetic.write_kokoro, seed=3), "kokoro")
        cls.folder = os.path.join(cls.models, KOKORO.variantFolders.english)
        cls.stages = {name: frozen(cls.folder, name) for name in
                      (KOKORO.albert, KOKORO.postAlbert, KOKORO.alignment, KOKORO.prosody, KOKORO.noise,
                       KOKORO.vocoder, KOKORO.tail)}
        cls.model = synthetic.kokoro_model(synthetic.small_kokoro(), 3)
        voice = synthetic.kokoro_voice(3)[:, 0]
        cls.ids = torch.tensor([[0, 50, 83, 56, 60, 16, 102, 56, 123, 0]])
        cls.ref_s = voice[cls.ids.shape[1] - 3][None]
        cls.expected = cls.model.forward_with_tokens(cls.ids, cls.ref_s, 1.0)

    def test_the_stages_give_the_publishers_numbers(self) -> None:
        names, e = KOKORO.features, self.expected
        ids, mask = self.ids.int(), torch.ones_like(self.ids, dtype=torch.int32)
        timbre, prosody = self.ref_s[:, :128], self.ref_s[:, 128:]
        albert = self.stages[KOKORO.albert]({names.inputIds: ids, names.attentionMask: mask})
        post = self.stages[KOKORO.postAlbert]({names.bertDur: albert[names.bertDur], names.inputIds: ids,
                                               names.styleS: prosody, names.speed: torch.tensor([1.0]),
                                               names.attentionMask: mask})
        durations = e["pred_dur"].int()[None]
        aligned = self.stages[KOKORO.alignment]({names.predDur: durations, names.d: post[names.d],
                                                 names.tEn: post[names.tEn]})
        pitch = self.stages[KOKORO.prosody]({names.en: aligned[names.en], names.styleS: prosody})
        vocoded = self.stages[KOKORO.vocoder]({names.asr: e["asr"], names.f0Curve: e["F0"], names.nPred: e["N"],
                                               names.xSource0: e["x_source_0"], names.xSource1: e["x_source_1"],
                                               names.styleTimbre: timbre})
        audio = self.stages[KOKORO.tail]({names.xPre: e["x_pre"]})[names.audio]
        for what, got, want in (("bert_dur", albert[names.bertDur], e["bert_dur"]),
                                ("duration", post[names.duration], e["duration"]),
                                ("d", post[names.d], e["d"]), ("t_en", post[names.tEn], e["t_en"]),
                                ("en", aligned[names.en], e["en"]), ("asr", aligned[names.asr], e["asr"]),
                                ("F0", pitch[names.f0], e["F0"]), ("N", pitch[names.n], e["N"]),
                                ("x_pre", vocoded[names.xPre], e["x_pre"]), ("audio", audio, e["audio"])):
            with self.subTest(what):
                self.assertLess(largest_difference(got, want), TOLERANCE * max(1.0, float(want.abs().max())))
        self.assertEqual(audio.shape[1], 600 * int(durations.sum()))

    def test_the_noise_stage_gives_the_publishers_sources(self) -> None:
        """The source's spectrum and the two sources on the same draws. The first frame's
        phases are left out: that frame is even about its centre, so its imaginary parts are
        rounding noise and their sign, which sets a phase of +π or −π, is arbitrary in the
        publisher's transform as in ours."""
        names = KOKORO.features
        checkpoint = read_kokoro(self.checkpoint)
        stage = kokoro_stages(checkpoint.weights, checkpoint.geometry)[KOKORO.noise]
        generator = self.model.decoder.generator
        f0 = self.expected["F0"]
        torch.manual_seed(5)
        phases, noise = stage.source.draws(f0)
        with torch.no_grad():
            ours = stage.spectrum(f0, phases, noise)
            theirs = generator.spectrum(f0, phases, noise)
        bins = ours.shape[1] // 2
        self.assertLess(largest_difference(ours[:, :bins], theirs[:, :bins]), TOLERANCE)
        self.assertLess(largest_difference(ours[:, bins:, 1:], theirs[:, bins:, 1:]), 1e-3)
        timbre = self.ref_s[:, :128]
        with torch.no_grad():
            sources = stage.sources(theirs, timbre)
        for got, want in zip(sources, generator.sources(theirs, timbre)):
            self.assertLess(largest_difference(got, want), TOLERANCE * max(1.0, float(want.abs().max())))
        # The application's frozen stage draws anew at each call, as the publisher does.
        torch.manual_seed(5)
        drawn = self.stages[KOKORO.noise]({names.f0Curve: f0, names.styleTimbre: timbre})
        self.assertEqual(drawn[names.xSource0].shape, sources[0].shape)
        self.assertEqual(drawn[names.xSource1].shape, sources[1].shape)
        self.assertTrue(torch.isfinite(drawn[names.xSource1]).all())

    def test_other_spellings_of_the_published_file_read_as_the_same_weights(self) -> None:
        base = read_kokoro(self.checkpoint).weights
        for what, options in (("parametrized weight norm", {"parametrizations": True}),
                              ("no module prefix", {"module_prefix": False}),
                              ("half precision", {"half": True})):
            with self.subTest(what):
                checkpoint = synthetic.write_kokoro(os.path.join(self.scratch, what.replace(" ", "-")), seed=3, **options)
                weights = read_kokoro(checkpoint).weights
                self.assertEqual(sorted(weights.keys()), sorted(base.keys()))
                worst = max(largest_difference(weights.get(key), base.get(key)) /
                            max(1.0, float(base.get(key).abs().max())) for key in base.keys()
                            if base.get(key).is_floating_point())
                self.assertLess(worst, 1e-2 if options.get("half") else 1e-6)

    def test_voices_beside_the_checkpoint_become_the_engines_raw_files(self) -> None:
        with open(os.path.join(self.folder, "af_heart" + KOKORO.voiceSuffix), "rb") as f:
            raw = f.read()
        self.assertEqual(raw, synthetic.kokoro_voice(3)[:, 0].contiguous().numpy().astype("<f4").tobytes())
        with open(os.path.join(self.folder, KOKORO.vocabulary), encoding="utf-8") as f:
            self.assertEqual(json.load(f), synthetic.vocab())
        models = os.path.join(self.scratch, "japanese")
        self.assertEqual(run_cli([self.checkpoint, "--kind", "kokoro", "--variant", "japanese",
                                  "--models-dir", models])[0], 0)
        self.assertTrue(os.path.isfile(os.path.join(models, KOKORO.variantFolders.japanese, KOKORO.voicesFolder,
                                                    "af_heart" + KOKORO.voiceSuffix)))

    def test_a_checkpoint_unlike_the_published_one_is_refused_with_one_line(self) -> None:
        edited = self.edited

        def with_payload() -> str:
            marker = os.path.join(self.scratch, "ran")
            return edited(data_edit=lambda data: data.update(payload=PicklePayload(marker)))

        cases = {
            "no config.json": (self.without_config, "there is no config.json beside it"),
            "another style width": (lambda: edited(lambda c: c.update(style_dim=256)), "style_dim is 256"),
            "a phoneme id past the table": (lambda: edited(lambda c: c["vocab"].update({"ʘ": 400})),
                                            "has the id 400"),
            # A nasal vowel written as one key: the publisher reads "ɑ" and U+0303 apart.
            "a phoneme of two code points": (lambda: edited(lambda c: c["vocab"].update({"ɑ\u0303": 5})),
                                             "the phoneme 'ɑ̃' is not one character (one code point)"),
            "a depth the tensors lack": (lambda: edited(lambda c: c.update(n_layer=3)), "n_layer is 3"),
            "other frames": (lambda: edited(lambda c: c["istftnet"].update(upsample_rates=[10, 5])),
                             "the engine's frames are 600"),
            "a module missing": (lambda: edited(data_edit=lambda d: d.pop("decoder")), "no state dict for decoder"),
            "a tensor of another shape": (
                lambda: edited(data_edit=lambda d: d["bert_encoder"].update({"module.weight": torch.zeros(3, 3)})),
                "tensor 'bert_encoder.weight' has shape [3, 3]"),
            "an object in the pickle": (with_payload, "torch cannot read it"),
            "TorchScript": (self.torchscript, "holds TorchScript code"),
        }
        for what, (make, expected) in cases.items():
            with self.subTest(what):
                models = tempfile.mkdtemp(dir=self.scratch)
                self.assertRefused([make(), "--kind", "kokoro"], models, expected)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "ran")))

    def test_a_killed_conversion_leaves_nothing_the_next_run_keeps(self) -> None:
        models = os.path.join(self.scratch, "killed")
        command = [sys.executable, "-m", "model_convert", self.checkpoint, "--kind", "kokoro", "--models-dir", models,
                   "--progress"]
        with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as process:
            for line in process.stdout:
                if line.startswith("progress 0.4") and line.strip() != "progress 0.40":
                    break  # a stage is in the staging folder
            self.assertEqual(len([e for e in os.listdir(models) if ".partial-" in e]), 1)
            process.kill()
            process.stdout.read()
            process.wait()
        self.assertEqual(run_cli([self.checkpoint, "--kind", "kokoro", "--models-dir", models])[0], 0)
        self.assertEqual(os.listdir(models), [KOKORO.variantFolders.english])

    def test_the_full_size_network_has_the_sheets_layout(self) -> None:
        """The reference modules the synthetic files come from, at the published sizes, carry
        the keys and shapes of the data sheet's tables."""
        model = ref.KModel(ref.KokoroConfig())
        state = {f"{name}.{key}": value.shape for name in ("bert", "bert_encoder", "predictor", "text_encoder", "decoder")
                 for key, value in getattr(model, name).state_dict().items()}
        rows = {
            "bert.embeddings.word_embeddings.weight": [178, 128],
            "bert.encoder.embedding_hidden_mapping_in.weight": [768, 128],
            "bert.encoder.albert_layer_groups.0.albert_layers.0.ffn.weight": [2048, 768],
            "bert_encoder.weight": [512, 768],
            "text_encoder.cnn.2.0.weight_v": [512, 512, 5],
            "text_encoder.lstm.weight_hh_l0_reverse": [1024, 256],
            "predictor.text_encoder.lstms.4.weight_ih_l0": [1024, 640],
            "predictor.text_encoder.lstms.5.fc.weight": [1024, 128],
            "predictor.duration_proj.linear_layer.weight": [50, 512],
            "predictor.F0.1.pool.weight_v": [512, 1, 3],
            "predictor.F0.1.norm2.fc.weight": [512, 128],
            "predictor.N_proj.weight": [1, 256, 1],
            "decoder.encode.conv1x1.weight_v": [1024, 514, 1],
            "decoder.decode.3.pool.weight_v": [1090, 1, 3],
            "decoder.decode.3.norm2.fc.weight": [1024, 128],
            "decoder.asr_res.0.weight_v": [64, 512, 1],
            "decoder.generator.m_source.l_linear.weight": [1, 9],
            "decoder.generator.noise_convs.0.weight": [256, 22, 12],
            "decoder.generator.noise_res.1.convs1.2.weight_v": [128, 128, 11],
            "decoder.generator.ups.0.weight_g": [512, 1, 1],
            "decoder.generator.ups.1.weight_v": [256, 128, 12],
            "decoder.generator.resblocks.5.alpha2.0": [1, 128, 1],
            "decoder.generator.conv_post.weight_v": [22, 128, 7],
        }
        for key, shape in rows.items():
            with self.subTest(key):
                self.assertEqual(list(state[key]), shape)
        self.assertFalse(any(key.endswith(".norm.weight") for key in state))  # no affine instance norms


class StyleTTS2ConverterTest(ConverterCase):
    config_name = "config.yml"
    load_config = staticmethod(yaml.safe_load)
    dump_config = staticmethod(yaml.safe_dump)

    @staticmethod
    def model_config(config: Dict) -> Dict:
        return config["model_params"]

    @staticmethod
    def model_data(data: Dict) -> Dict:
        return data["net"]

    @classmethod
    def setUpClass(cls) -> None:
        super().setUpClass()
        cls.convert_synthetic(partial(synthetic.write_styletts2, seed=5), "styletts2")
        cls.folder = os.path.join(cls.models, STYLETTS2.folder)
        cls.model = synthetic.styletts2_model(synthetic.small_styletts2(), 5)
        torch.manual_seed(3)
        cls.ids = torch.tensor([[0, 50, 83, 56, 60, 16, 102, 56, 4]])
        cls.mel = torch.randn(1, 1, 80, 120)
        cls.noise = torch.randn(1, 1, 256)
        cls.noises = torch.randn(4, 1, 1, 256)
        cls.phases = torch.rand(1, 9)
        cls.phases[:, 0] = 0
        with torch.no_grad():
            cls.ref_s = cls.model.ref_s(cls.mel)
        cls.expected = cls.model.inference(cls.ids, cls.ref_s, cls.noise, cls.noises, cls.phases)

    def stage(self, name: str) -> torch.jit.ScriptModule:
        return frozen(self.folder, name)

    def padded_bert(self, bucket: int) -> Dict[str, torch.Tensor]:
        names, n = STYLETTS2.features, self.ids.shape[1]
        ids = torch.zeros(1, bucket, dtype=torch.int32)
        ids[0, :n] = self.ids[0]
        mask = torch.zeros(1, bucket, dtype=torch.int32)
        mask[0, :n] = 1
        return self.stage(STYLETTS2.bert)({names.inputIds: ids, names.attentionMask: mask})

    def sample(self, embedding: torch.Tensor) -> torch.Tensor:
        names = STYLETTS2.features
        return self.stage(STYLETTS2.sampler)({names.noiseInit: self.noise, names.noisesAux: self.noises,
                                              names.embedding: embedding, names.features: self.ref_s})[names.sPred]

    def test_the_stages_give_the_publishers_numbers(self) -> None:
        names, e, n = STYLETTS2.features, self.expected, self.ids.shape[1]
        bert = self.padded_bert(57)
        got = {
            "ref_s": self.stage(STYLETTS2.refEncoder)({names.mel: self.mel})[names.refS],
            "t_en": self.stage(STYLETTS2.textEncoder)({names.tokens: self.ids.int(),
                                                       names.inputLengths: torch.tensor([n], dtype=torch.int32),
                                                       names.textMask: torch.zeros(1, n)})[names.tEn],
            "bert_dur": bert[names.bertDur][:, :n],
            "d_en": bert[names.dEn][:, :, :n],
            "s_pred": self.sample(bert[names.bertDur][:, :n]),
        }
        durations = self.stage(STYLETTS2.durationPredictor)({names.dEn: e["d_en"], names.s: e["s"],
                                                             names.textMask: torch.zeros(1, n)})
        got.update(d=durations[names.d], logits=durations[names.logits])
        pitch = self.stage(STYLETTS2.f0nHarSource)({names.en: e["en"], names.s: e["s"]})
        got.update(f0=pitch[names.f0Pred], n=pitch[names.nPred])
        got["x_pre"] = self.stage(STYLETTS2.decoderPre)({names.asr: e["asr"], names.f0Pred: e["f0"],
                                                         names.nPred: e["n"], names.ref: e["ref"]})[names.xPre]
        got["waveform"] = self.stage(STYLETTS2.decoderUpsample)({names.xPre: e["x_pre"], names.ref: e["ref"],
                                                                 names.harSource: e["har"]})[names.waveform]
        want = dict(e, ref_s=self.ref_s)
        for what, value in got.items():
            with self.subTest(what):
                self.assertLess(largest_difference(value, want[what]), TOLERANCE * max(1.0, float(want[what].abs().max())))
        frames = int(e["pred_dur"].sum())
        self.assertEqual(pitch[names.sourceHar].shape, (1, 1, 600 * frames))
        self.assertEqual(got["waveform"].shape, (1, 600 * frames))

    def test_the_harmonic_source_is_the_publishers_on_the_same_draws(self) -> None:
        names, e = STYLETTS2.features, self.expected
        torch.manual_seed(9)
        drawn = self.stage(STYLETTS2.f0nHarSource)({names.en: e["en"], names.s: e["s"]})[names.sourceHar]
        torch.manual_seed(9)
        phases = torch.rand(1, 9)
        phases[:, 0] = 0
        noise = torch.randn(1, e["f0"].shape[1] * 300, 9)
        with torch.no_grad():
            want = self.model.decoder.generator.m_source(e["f0"], phases, noise)
        self.assertLess(largest_difference(drawn, want), TOLERANCE)

    def test_padded_and_bare_text_give_the_same_style(self) -> None:
        """BERT padded to any bucket, its rows of the real ids given to the sampler, gives the
        style of the bare text; the padded rows themselves would move it."""
        n = self.ids.shape[1]
        bare = self.expected["s_pred"]
        for bucket in (57, 64, 256):
            with self.subTest(bucket):
                rows = self.padded_bert(bucket)[STYLETTS2.features.bertDur]
                self.assertLess(largest_difference(self.sample(rows[:, :n]), bare), TOLERANCE)
                self.assertGreater(largest_difference(self.sample(rows), bare), 1e-3)

    def test_bucket_folders_hold_the_default_models(self) -> None:
        for default, buckets in ((STYLETTS2.bert, STYLETTS2.bertBuckets), (STYLETTS2.sampler, STYLETTS2.samplerBuckets)):
            for bucket in buckets:
                with self.subTest(bucket):
                    for name in ("model.pt", "model.json"):
                        with open(os.path.join(self.folder, default, name), "rb") as a, \
                                open(os.path.join(self.folder, bucket, name), "rb") as b:
                            self.assertEqual(a.read(), b.read())

    def test_a_training_checkpoints_objects_are_kept_inert(self) -> None:
        marker = os.path.join(self.scratch, "ran")
        folder = os.path.join(tempfile.mkdtemp(dir=self.scratch), "checkpoint")
        shutil.copytree(self.source, folder)
        path = os.path.join(folder, os.path.basename(self.checkpoint))
        data = torch.load(path)
        data["optimizer"] = {"state": {}, "scheduler": PicklePayload(marker)}
        torch.save(data, path)
        checkpoint = read_styletts2(path)
        self.assertFalse(os.path.exists(marker))
        self.assertEqual(checkpoint.geometry.sigma_data, 0.19)

    def test_a_checkpoint_unlike_the_published_one_is_refused_with_one_line(self) -> None:
        def copies_differ(net: Dict) -> None:
            key = "module.unet.to_out.1.bias"
            net["diffusion"][key] = net["diffusion"][key] + 1.0

        edited = self.edited
        cases = {
            "no config.yml": (self.without_config, "there is no config.yml beside it"),
            "the iSTFT decoder": (lambda: edited(lambda c: c["decoder"].update(type="istftnet")),
                                  "the engine's stages build the hifigan vocoder"),
            "no sigma_data": (lambda: edited(lambda c: c["diffusion"]["dist"].pop("sigma_data")),
                              "'diffusion.dist.sigma_data' is None"),
            # 177 rows would leave "ᵻ" (id 177) past the embedding.
            "fewer tokens than the symbol table": (lambda: edited(lambda c: c.update(n_token=177)),
                                                   "n_token is 177; the engine's symbol table has 178 symbols"),
            "a narrower vocoder": (lambda: edited(lambda c: c["decoder"].update(upsample_initial_channel=256)),
                                   "the engine passes 512 channels"),
            "other heads": (lambda: edited(lambda c: c["diffusion"]["transformer"].update(num_heads=4)),
                            "not 4 heads of 16"),
            "the transformer's copies differ": (lambda: edited(data_edit=copies_differ), "two copies differ"),
            "a module missing": (lambda: edited(data_edit=lambda net: net.pop("style_encoder")),
                                 "no state dict for style_encoder"),
            "TorchScript": (self.torchscript, "holds TorchScript code"),
        }
        for what, (make, expected) in cases.items():
            with self.subTest(what):
                models = tempfile.mkdtemp(dir=self.scratch)
                self.assertRefused([make(), "--kind", "styletts2"], models, expected)


if __name__ == "__main__":
    unittest.main()
