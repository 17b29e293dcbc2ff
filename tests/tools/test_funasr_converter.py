"""The FSMN voice-activity, Paraformer and SenseVoice converters on synthetic folders of the
published layouts: each converted model against a plain forward of the publisher's network
written from the data sheets, on real read speech given as our pipeline gives it (samples
times 32768, inputs zero-padded to the recognizers' buckets); folders our recognizers cannot
use are refused in one line."""
from __future__ import annotations

import json
import os
import unittest
from typing import Any, Callable, Dict, List, NamedTuple, Sequence, Tuple

import numpy as np
import torch

import funasr_reference as reference
import synthetic_funasr as synthetic
from class_folder import class_folder
from model_convert.fsmn_vad.convert import convert as convert_fsmn
from model_convert.paraformer.convert import convert as convert_paraformer
from model_convert.sensevoice.convert import convert as convert_sensevoice
from test_diarizer_converter import description, run, run_cli, speech

torch.set_num_threads(2)


def i32(value: int) -> np.ndarray:
    return np.array([value], np.int32)


def padded(rows: torch.Tensor, length: int) -> torch.Tensor:
    """[1, length, width]: the rows, then zeros, as the recognizers fill their inputs."""
    out = torch.zeros(1, length, rows.shape[-1])
    out[0, :rows.shape[-2]] = rows.reshape(-1, rows.shape[-1])
    return out


def assert_close(test: unittest.TestCase, got: torch.Tensor, want: torch.Tensor, tolerance: float = 1e-3) -> None:
    want = want.float()
    test.assertEqual(list(got.shape), list(want.shape))
    scale = float(want.abs().max()) or 1.0
    np.testing.assert_allclose(got.numpy(), want.numpy(), rtol=tolerance, atol=tolerance * scale)


class Family(NamedTuple):
    """A family's synthetic folder: its name, its small sizes, its weights of those sizes drawn
    from `seed`, how they are written and converted."""
    folder: str
    shape: Any
    weights: Callable[..., Dict[str, torch.Tensor]]
    seed: int
    write: Callable[..., str]
    convert: Callable[[str, str], str]


class Folders(unittest.TestCase):
    """The family's synthetic folder `source`, of the weights `state` of the sizes `shape`,
    converted into `models` once for the whole class."""
    family: Family

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="funasr-converter-")
        cls.audio = speech(4.0)
        cls.shape = cls.family.shape
        cls.state = cls.family.weights(cls.shape, seed=cls.family.seed)
        cls.source = cls.family.write(os.path.join(cls.root, cls.family.folder), state=cls.state)
        cls.models = cls.family.convert(cls.source, os.path.join(cls.root, "models"))

    def model(self, name: str) -> str:
        return os.path.join(self.models, name + ".mlmodelc")

    def assert_precisions(self, precisions: Sequence[Tuple[str, float]], inputs: Dict[str, object], output: str,
                          shape: List[int], rows: int, want: torch.Tensor) -> Dict[str, torch.Tensor]:
        """Each of the models `precisions` names, run on `inputs`: its `output` has `shape` and its
        first `rows` rows match `want` within the model's tolerance. The outputs, by model."""
        outputs = {}
        for name, tolerance in precisions:
            with self.subTest(name):
                outputs[name] = run(self.model(name), inputs)[output]
                self.assertEqual(list(outputs[name].shape), shape)
                assert_close(self, outputs[name][0, :rows], want, tolerance)
        return outputs

    def front_end(self, folder: str, model: str, stack: int, skip: int) -> torch.Tensor:
        """The converted preprocessor against the publisher's front end (which scales by 32768
        itself, with no dither: our pipeline hands over samples already scaled)."""
        features = run(model, {"waveform": (self.audio * 32768).reshape(1, -1)})["features"]
        shift, scale = synthetic.read_cmvn(os.path.join(folder, "am.mvn"))
        expected = reference.front_end(self.audio, stack, skip, shift, scale)
        fbank_frames = 1 + (len(self.audio) - 400) // 160
        self.assertEqual(list(features.shape), [1, -(-fbank_frames // skip), stack * 80])
        np.testing.assert_allclose(features[0].numpy(), expected, atol=2e-3 * np.abs(expected).max())
        return torch.from_numpy(expected).float()


class Recognizers(Folders):
    """A recognizer's folder: its preprocessor, named `preprocessor`, stacks 7 frames at every
    6th."""
    preprocessor: str

    def encoder_inputs(self) -> Tuple[torch.Tensor, int, Dict[str, object]]:
        """The stacked features, checked against the publisher's front end, their frame count,
        and the encoder's inputs of them padded to its bucket of 128 frames."""
        features = self.front_end(self.source, self.model(self.preprocessor), 7, 6)
        frames = features.shape[0]
        return features, frames, {"speech": padded(features, 128), "speech_lengths": i32(frames)}


class ConvertedFsmnVad(Folders):
    family = Family("fsmn-vad", synthetic.FSMN_SMALL, synthetic.fsmn_state, 3, synthetic.write_fsmn, convert_fsmn)

    def test_preprocessor_and_scorer_match_the_publisher(self) -> None:
        features = self.front_end(self.source, os.path.join(self.models, "FsmnVadPreprocessor.mlmodelc"), 5, 1)
        frames = features.shape[0]
        # The manager pads to its bucket; the memory is causal, so the real frames are unchanged.
        scores = run(os.path.join(self.models, "FsmnVad.mlmodelc"), {"feats": padded(features, 512)})["scores"]
        self.assertEqual(list(scores.shape), [1, 512, 248])
        assert_close(self, scores[0, :frames], reference.fsmn_scores(self.state, features))

    def test_audio_shorter_than_a_frame_gives_no_frames(self) -> None:
        features = run(os.path.join(self.models, "FsmnVadPreprocessor.mlmodelc"),
                       {"waveform": np.zeros((1, 399), np.float32)})["features"]
        self.assertEqual(list(features.shape), [1, 0, 400])

    def test_folder_holds_the_two_models_the_detector_loads(self) -> None:
        self.assertEqual(sorted(os.listdir(self.models)), ["FsmnVad.mlmodelc", "FsmnVadPreprocessor.mlmodelc"])
        self.assertEqual(description(os.path.join(self.models, "FsmnVad.mlmodelc"))["inputs"],
                         [{"name": "feats", "type": "float32", "shape": [1, -1, 400]}])

    def test_published_sizes_convert(self) -> None:
        folder = synthetic.write_fsmn(os.path.join(self.root, "published"), synthetic.FsmnShape(), seed=4)
        models = convert_fsmn(folder, os.path.join(self.root, "published-models"))
        scores = run(os.path.join(models, "FsmnVad.mlmodelc"), {"feats": torch.randn(1, 64, 400)})["scores"]
        self.assertEqual(list(scores.shape), [1, 64, 248])


class ConvertedParaformer(Recognizers):
    family = Family("paraformer", synthetic.PARAFORMER_SMALL, synthetic.paraformer_state, 5,
                    synthetic.write_paraformer, convert_paraformer)
    preprocessor = "ParaformerPreprocessor"

    def test_stages_match_the_publisher_on_padded_inputs(self) -> None:
        features, frames, inputs = self.encoder_inputs()
        expected = reference.paraformer_encoder(self.state, features, self.shape.encoder.heads)
        encoders = self.assert_precisions((("ParaformerEncoder", 1e-3), ("ParaformerEncoder_int8", 0.1)), inputs,
                                          "enc_out", [1, 128, 512], frames, expected)
        for name, encoded in encoders.items():
            with self.subTest(name):
                # Rows past the valid length are zero, so that the CIF convolution reads zeros
                # beyond the last frame, as in the publisher's unpadded run.
                self.assertEqual(float(encoded[0, frames:].abs().max()), 0.0)
        encoded = encoders["ParaformerEncoder"]
        alphas = run(self.model("ParaformerCifAlphas"), {"enc_out": encoded})["alphas"]
        self.assertEqual(list(alphas.shape), [1, 128])
        assert_close(self, alphas[0, :frames], reference.paraformer_alphas(self.state, expected))

        tokens = 9
        acoustic = torch.randn(tokens, 512, generator=torch.Generator().manual_seed(1))
        want = reference.paraformer_decoder(self.state, expected, acoustic, self.shape.encoder.heads)
        self.assert_precisions((("ParaformerDecoder", 1e-3), ("ParaformerDecoder_int8", 0.1)),
                               {"enc": padded(expected.float(), 512), "elen": i32(frames),
                                "ac": padded(acoustic, 128), "tn": i32(tokens)},
                               "logits", [1, 128, self.shape.vocabulary], tokens, want)

    def test_vocabulary_keeps_the_publishers_unknown_token(self) -> None:
        with open(os.path.join(self.models, "vocab.json"), encoding="utf-8") as f:
            vocabulary = json.load(f)
        tokens = synthetic.paraformer_tokens(self.shape.vocabulary)
        self.assertEqual(vocabulary, {str(i): piece for i, piece in enumerate(tokens)})
        last = str(self.shape.vocabulary - 1)
        self.assertEqual(vocabulary[last], "<unk>")

    def test_folder_holds_the_six_models_and_the_vocabulary(self) -> None:
        self.assertEqual(sorted(os.listdir(self.models)),
                         ["ParaformerCifAlphas.mlmodelc", "ParaformerDecoder.mlmodelc", "ParaformerDecoder_int8.mlmodelc",
                          "ParaformerEncoder.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
                          "ParaformerPreprocessor.mlmodelc", "vocab.json"])
        self.assertEqual(description(self.model("ParaformerDecoder"))["inputs"],
                         [{"name": "enc", "type": "float32", "shape": [1, 512, 512]},
                          {"name": "elen", "type": "int32", "shape": [1]},
                          {"name": "ac", "type": "float32", "shape": [1, 128, 512]},
                          {"name": "tn", "type": "int32", "shape": [1]}])


class ConvertedSenseVoice(Recognizers):
    family = Family("sensevoice", synthetic.SENSEVOICE_SMALL, synthetic.sensevoice_state, 6,
                    synthetic.write_sensevoice, convert_sensevoice)
    preprocessor = "SenseVoicePreprocessor"

    def test_encoder_matches_the_publisher_with_its_queries(self) -> None:
        features, frames, inputs = self.encoder_inputs()
        for language, textnorm in ((0, 15), (4, 14)):
            with self.subTest(language=language, textnorm=textnorm):
                want = reference.sensevoice_logits(self.state, features, language, textnorm, self.shape.encoder.heads)
                self.assert_precisions((("SenseVoiceSmall", 1e-3), ("SenseVoiceSmall_fp32", 1e-3),
                                        ("SenseVoiceSmall_int8", 0.1)),
                                       dict(inputs, language=i32(language), textnorm=i32(textnorm)),
                                       "ctc_logits", [1, 132, self.shape.vocabulary], frames + 4, want)

    def test_layer_norms_keep_the_models_own_epsilon(self) -> None:
        """1e-5 here and 1e-12 in Paraformer: random weights rarely show the difference."""
        module = torch.jit.load(os.path.join(self.model("SenseVoiceSmall"), "model.pt"))
        norms = [m for name, m in module.named_modules() if name.endswith("norm1") or name.endswith("norm")]
        self.assertTrue(norms)
        self.assertEqual({m.eps for m in norms}, {1e-5})

    def test_vocabulary_and_precisions(self) -> None:
        with open(os.path.join(self.models, "vocab.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f), synthetic.sensevoice_pieces(self.shape.vocabulary))
        with open(os.path.join(self.model("SenseVoiceSmall"), "model.pt"), "rb") as plain, \
                open(os.path.join(self.model("SenseVoiceSmall_fp32"), "model.pt"), "rb") as fp32:
            self.assertEqual(plain.read(), fp32.read())


class RefusedFolders(unittest.TestCase):
    """What our recognizers cannot use, refused in one line with nothing left behind."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="funasr-refusals-")

    def folder(self, name: str, write, **changes) -> str:
        return write(os.path.join(self.root, name), **changes)

    def test_unusable_folders_are_refused_in_one_line(self) -> None:
        fsmn, para, sense = synthetic.fsmn_config(), synthetic.paraformer_config(), synthetic.sensevoice_config()
        para_tokens = synthetic.paraformer_tokens(synthetic.PARAFORMER_SMALL.vocabulary)
        extra = dict(synthetic.fsmn_state(), **{"decoder.bias": torch.zeros(3)})
        cases = [
            ("FSMN memory that looks ahead", "fsmn-vad",
             self.folder("ahead", synthetic.write_fsmn, config=dict(fsmn, encoder_conf=dict(fsmn["encoder_conf"], rorder=1))),
             "encoder_conf.rorder to 1; only 0 is supported"),
            ("FSMN tensor outside the encoder", "fsmn-vad", self.folder("extra", synthetic.write_fsmn, state=extra),
             "holds the tensor 'decoder.bias'"),
            ("silence in another column", "fsmn-vad",
             self.folder("silence", synthetic.write_fsmn, config=dict(fsmn, model_conf={"sil_pdf_ids": [3]})),
             "model_conf.sil_pdf_ids to [3]"),
            ("another frame stacking", "paraformer",
             self.folder("stack", synthetic.write_paraformer,
                         config=dict(para, frontend_conf=dict(para["frontend_conf"], lfr_m=5))),
             "frontend_conf.lfr_m to 5; only 7 is supported"),
            ("shifted memory", "paraformer",
             self.folder("shift", synthetic.write_paraformer,
                         config=dict(para, encoder_conf=dict(para["encoder_conf"], sanm_shfit=2))),
             "encoder_conf.sanm_shfit to 2"),
            ("no sentence start at id 1", "paraformer",
             self.folder("marks", synthetic.write_paraformer, tokens=[para_tokens[0], "x"] + para_tokens[2:]),
             "has 'x' at id 1"),
            ("vocabulary of another size", "paraformer",
             self.folder("size", synthetic.write_paraformer, tokens=para_tokens[:-1]),
             "has 47 pieces; the decoder scores 48"),
            ("control character in a piece", "paraformer",
             self.folder("control", synthetic.write_paraformer, tokens=para_tokens[:5] + ["a\u001b[2J"] + para_tokens[6:]),
             "U+001B"),
            ("byte pieces", "sensevoice",
             self.folder("bytes", synthetic.write_sensevoice,
                         bpe=synthetic.sensevoice_bpe(synthetic.SENSEVOICE_SMALL.vocabulary, byte_pieces=True)),
             "has byte pieces (such as '<0x00>')"),
            ("no attention heads", "sensevoice",
             self.folder("heads", synthetic.write_sensevoice,
                         config=dict(sense, encoder_conf=dict(sense["encoder_conf"], attention_heads=0))),
             "encoder_conf.attention_heads is 0"),
        ]
        broken_mvn = self.folder("mvn", synthetic.write_fsmn)
        synthetic.write_cmvn(os.path.join(broken_mvn, "am.mvn"), 560, 0)
        cases.append(("statistics of another width", "fsmn-vad", broken_mvn, "has 560 <AddShift> values"))
        missing = self.folder("missing", synthetic.write_sensevoice)
        os.remove(os.path.join(missing, "am.mvn"))
        cases.append(("no am.mvn", "sensevoice", missing, "it has no am.mvn"))
        for name, kind, folder, message in cases:
            with self.subTest(name):
                models = os.path.join(self.root, "models-" + name.replace(" ", "-"))
                code, printed = run_cli([folder, "--kind", kind, "--models-dir", models])
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])


if __name__ == "__main__":
    unittest.main()
