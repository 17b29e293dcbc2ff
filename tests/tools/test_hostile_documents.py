"""The converter against the documents that come beside the weights, built to exhaust or
escape it: JSON and YAML configs nested past any parser's stack or whose aliases expand a
billion-fold, npz headers that lie, ONNX graphs that size a tensor of 2^40 values or keep
their tensors in files outside the release (through "..", an absolute path, a link, a device,
a pipe, or a region past the file's end). Each is refused in one line naming the file and the
cause, with nothing left in the models folder."""
from __future__ import annotations

import io
import json
import os
import shutil
import struct
import tarfile
import unittest
import zipfile
from typing import List

import numpy
import onnx
import yaml
from onnx import helper, numpy_helper

import synthetic_diarizer as diarizer
import synthetic_funasr as funasr
import synthetic_supertonic as supertonic
from class_folder import class_folder
from model_convert.config_file import MAX_DEPTH, MAX_VALUES, read_json, read_yaml
from model_convert.errors import NotACheckpoint
from test_hostile_checkpoints import PREFIX, run_cli, write_file

DEEP = 200000


def deep_json(closed: bool) -> str:
    """Arrays nested DEEP levels, closed (valid JSON) or not."""
    return "[" * DEEP + ("]" * DEEP if closed else "")


def deep_block_yaml() -> str:
    """Mappings nested by indentation, each level one key deeper."""
    return "".join(" " * level + "a:\n" for level in range(2000)) + " " * 2000 + "b: 1\n"


def billion_laughs() -> str:
    """Nine lists of nine aliases of the list before: 9^9 strings once expanded."""
    lines = ['l0: &l0 ["lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol", "lol"]']
    for level in range(1, 10):
        lines.append(f"l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * 9) + "]")
    return "\n".join(lines) + "\n"


def npy(header: bytes, magic: bytes = b"\x93NUMPY") -> bytes:
    return magic + bytes([1, 0]) + struct.pack("<H", len(header)) + header


def external(tensor, location: str, offset: int, length: int) -> None:
    """Marks `tensor` as kept at `location`, `length` bytes from `offset`."""
    tensor.ClearField("raw_data")
    tensor.ClearField("float_data")
    tensor.data_location = onnx.TensorProto.EXTERNAL
    for key, value in (("location", location), ("offset", str(offset)), ("length", str(length))):
        entry = tensor.external_data.add()
        entry.key, entry.value = key, value


class HostileDocuments(unittest.TestCase):
    """One table over every reader of configs, npz arrays and ONNX graphs."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="hostile-documents-")
        cls.pipeline = diarizer.write_pipeline(os.path.join(cls.root, "pipeline"))
        cls.paraformer = funasr.write_paraformer(os.path.join(cls.root, "paraformer"))
        cls.release = supertonic.write_release(os.path.join(cls.root, "release"), voices=("F1",))
        # Bytes a graph might take for its tensor, outside every release.
        cls.outside = os.path.join(cls.root, "outside.bin")
        write_file(cls.outside, b"\x01" * 4096)

    def path(self, *names: str) -> str:
        return os.path.join(self.root, *names)

    def copy(self, source: str, name: str) -> str:
        shutil.copytree(source, self.path(name), symlinks=True)
        return self.path(name)

    # Configs ------------------------------------------------------------------------------

    def beside_pth(self, name: str, kind: str, config_name: str, text: str) -> List[str]:
        """A .pth that is never reached, with the config beside it."""
        os.makedirs(self.path(name))
        write_file(self.path(name, config_name), text)
        write_file(self.path(name, "model.pth"), b"never read")
        return [self.path(name, "model.pth"), "--kind", kind]

    def funasr_config(self, name: str, kind: str, text: str) -> List[str]:
        folder = funasr.write_family(kind, self.path(name))
        write_file(os.path.join(folder, "config.yaml"), text)
        return [folder, "--kind", kind]

    def paraformer_tokens(self, name: str, text: str) -> List[str]:
        folder = self.copy(self.paraformer, name)
        write_file(os.path.join(folder, "tokens.json"), text)
        return [folder, "--kind", "paraformer"]

    def release_file(self, name: str, relative: str, text: str) -> List[str]:
        folder = self.copy(self.release, name)
        write_file(os.path.join(folder, relative), text)
        return [folder, "--kind", "supertonic"]

    def nemo_config(self, name: str, text: str) -> List[str]:
        data = {"./model_config.yaml": text.encode(), "./model_weights.ckpt": b"never read"}
        with tarfile.open(self.path(name), "w") as archive:
            for member, payload in data.items():
                info = tarfile.TarInfo(member)
                info.size = len(payload)
                archive.addfile(info, io.BytesIO(payload))
        return [self.path(name)]

    # npz arrays ---------------------------------------------------------------------------

    def plda_member(self, name: str, member: bytes) -> List[str]:
        """The pipeline with plda.npz holding `member` as its first array, 'mu'."""
        folder = self.copy(self.pipeline, name)
        with zipfile.ZipFile(os.path.join(folder, "plda", "plda.npz"), "w") as archive:
            archive.writestr("mu.npy", member)
        return [folder, "--kind", "diarizer"]

    # ONNX graphs --------------------------------------------------------------------------

    def graph_with(self, name: str, graph: str, change, before=None) -> List[str]:
        """A copy of the release whose `graph` is changed by `change` (given the model and
        the copy's onnx/ folder); `before` prepares the folder first."""
        folder = self.copy(self.release, name)
        onnx_folder = os.path.join(folder, "onnx")
        if before is not None:
            before(onnx_folder)
        path = os.path.join(onnx_folder, graph + ".onnx")
        model = onnx.load(path)
        change(model, onnx_folder)
        # Written as bytes: saving would follow the external locations.
        write_file(path, model.SerializeToString())
        return [folder, "--kind", "supertonic"]

    def external_bias(self, name: str, location: str, offset: int = 0, length: int = 32, before=None) -> List[str]:
        """The vocoder's 8-value bias kept at `location`."""
        def change(model, _folder):
            external(next(t for t in model.graph.initializer if t.name == "up_b"), location, offset, length)
        return self.graph_with(name, "vocoder", change, before)

    def linked_file(self, name: str, *where: str) -> List[str]:
        """A release whose file at `where` is a link to that file moved elsewhere (a voice style
        linked so would be copied into the set)."""
        folder = self.copy(self.release, name)
        inside = os.path.join(folder, *where)
        moved = self.path(name + "-" + where[-1])
        shutil.move(inside, moved)
        os.symlink(moved, inside)
        return [folder, "--kind", "supertonic"]

    def huge_constant(self, name: str) -> List[str]:
        """The duration predictor first makes a tensor of 2^40 zeros."""
        def change(model, _folder):
            model.graph.initializer.append(numpy_helper.from_array(numpy.array([1 << 20, 1 << 20], numpy.int64),
                                                                   "huge_shape"))
            model.graph.node.insert(0, helper.make_node("ConstantOfShape", ["huge_shape"], ["zeros"], name="fill"))
        return self.graph_with(name, "duration_predictor", change)

    def silero_external(self, name: str, location: str) -> List[str]:
        os.makedirs(self.path(name))
        weight = numpy_helper.from_array(numpy.zeros(8, numpy.float32), "w")
        external(weight, location, 0, 32)
        graph = helper.make_graph([helper.make_node("Identity", ["w"], ["y"])], "g", [],
                                  [helper.make_tensor_value_info("y", onnx.TensorProto.FLOAT, [8])], [weight])
        path = self.path(name, "silero_vad.onnx")
        write_file(path, helper.make_model(graph).SerializeToString())
        return [path]

    def cases(self):
        """(name, arguments, what the refusal names: the file, then the cause)."""
        laughs = billion_laughs()
        depth = f"nests deeper than {MAX_DEPTH} levels"
        expands = f"expands its aliases to more than {MAX_VALUES} values"
        outside = self.outside
        escape = "sub/../../../outside.bin"
        return [
            # JSON and YAML nested past the parsers' stacks, or expanding a billion-fold.
            ("Kokoro config.json, unclosed", self.beside_pth("kokoro-open", "kokoro", "config.json", deep_json(False)),
             ["its config.json", depth]),
            ("Kokoro config.json, closed", self.beside_pth("kokoro-closed", "kokoro", "config.json", deep_json(True)),
             ["its config.json", depth]),
            ("StyleTTS2 config.yml, flow", self.beside_pth("style-flow", "styletts2", "config.yml", deep_json(False)),
             ["its config.yml", depth]),
            ("StyleTTS2 config.yml, indented", self.beside_pth("style-block", "styletts2", "config.yml",
                                                               deep_block_yaml()), ["its config.yml", depth]),
            ("StyleTTS2 config.yml, billion laughs", self.beside_pth("style-laughs", "styletts2", "config.yml", laughs),
             ["its config.yml", expands]),
            ("FSMN-VAD config.yaml, flow", self.funasr_config("fsmn-flow", "fsmn-vad", deep_json(True)),
             ["config.yaml", depth]),
            ("FSMN-VAD config.yaml, billion laughs", self.funasr_config("fsmn-laughs", "fsmn-vad", laughs),
             ["config.yaml", expands]),
            ("Paraformer config.yaml, indented", self.funasr_config("para-block", "paraformer", deep_block_yaml()),
             ["config.yaml", depth]),
            ("Paraformer tokens.json", self.paraformer_tokens("para-tokens", deep_json(False)), ["tokens.json", depth]),
            ("SenseVoice config.yaml, billion laughs", self.funasr_config("sense-laughs", "sensevoice", laughs),
             ["config.yaml", expands]),
            ("Supertonic tts.json", self.release_file("tts-deep", "onnx/tts.json", deep_json(False)),
             ["tts.json", depth]),
            ("Supertonic voice style", self.release_file("voice-deep", "voice_styles/F1.json", deep_json(True)),
             ["F1.json", depth]),
            (".nemo model_config.yaml, billion laughs", self.nemo_config("laughs.nemo", laughs),
             ["model_config.yaml", expands]),
            (".nemo model_config.yaml, indented", self.nemo_config("block.nemo", deep_block_yaml()),
             ["model_config.yaml", depth]),
            # npz headers that lie.
            ("npz header of a huge shape", self.plda_member("npz-huge", npy(
                b"{'descr': '<f8', 'fortran_order': False, 'shape': (%d, %d), }" % (1 << 62, 1 << 62))),
             ["plda.npz", "'mu' has shape [4611686018427387904, 4611686018427387904]"]),
            ("npz header that is no dictionary", self.plda_member("npz-list", npy(b"[1, 2, 3]")),
             ["plda.npz", "'mu' has no NumPy array header (Header is not a dictionary"]),
            ("npz header cut off in a nesting", self.plda_member("npz-open", npy(b"{" * 5000)),
             ["plda.npz", "'mu' has no NumPy array header"]),
            ("npz header with the wrong magic", self.plda_member("npz-magic", npy(b"{}", b"PK\x03\x04\x00\x00")),
             ["plda.npz", "'mu' does not start as a NumPy array does"]),
            # A graph sizing a tensor from its own values.
            ("ConstantOfShape of 2^40 zeros", self.huge_constant("huge-constant"),
             ["duration_predictor.onnx", "more than 134217728 values in its ConstantOfShape node 'fill'"]),
            # Graphs keeping tensors outside the release.
            ("external data through an empty folder and ..",
             self.external_bias("escape", escape, before=lambda f: os.makedirs(os.path.join(f, "sub"))),
             ["vocoder.onnx", f"the tensor 'up_b' keeps its data at '{escape}', outside"]),
            ("external data at an absolute path", self.external_bias("absolute", outside),
             ["vocoder.onnx", f"keeps its data at '{outside}', outside"]),
            ("external data of 2^40 bytes of /dev/zero", self.external_bias("zero", "/dev/zero", length=1 << 40),
             ["vocoder.onnx", "keeps its data at '/dev/zero', outside"]),
            ("external data through a link to /dev/zero",
             self.external_bias("zero-link", "zero.bin", length=1 << 40,
                                before=lambda f: os.symlink("/dev/zero", os.path.join(f, "zero.bin"))),
             ["vocoder.onnx", "keeps its data at 'zero.bin', outside"]),
            ("external data in a pipe",
             self.external_bias("pipe", "pipe.bin", before=lambda f: os.mkfifo(os.path.join(f, "pipe.bin"))),
             ["vocoder.onnx", "keeps its data in pipe.bin, which is not a regular file"]),
            ("external data past the file's end",
             self.external_bias("past-end", "weights.bin", offset=16,
                                before=lambda f: write_file(os.path.join(f, "weights.bin"), b"\x00" * 32)),
             ["vocoder.onnx", "claims bytes 16 to 48 of weights.bin, which holds 32"]),
            ("external data shorter than the tensor",
             self.external_bias("short", "weights.bin", length=4,
                                before=lambda f: write_file(os.path.join(f, "weights.bin"), b"\x00" * 32)),
             ["vocoder.onnx", "claims 4 bytes of weights.bin for 32 bytes of values"]),
            ("graph linked outside the release", self.linked_file("linked-graph", "onnx", "vocoder.onnx"),
             ["vocoder.onnx", "it is a link to a file outside"]),
            ("voice style linked outside the release", self.linked_file("linked-voice", "voice_styles", "F1.json"),
             ["F1.json", "its voice style is a link to a file outside"]),
            ("Silero graph with external data above it", self.silero_external("silero-escape", "../outside.bin"),
             ["silero_vad.onnx", "the tensor 'w' keeps its data at '../outside.bin', outside"]),
        ]

    def test_every_hostile_document_is_refused_in_one_line(self) -> None:
        for name, args, named in self.cases():
            with self.subTest(name):
                models = self.path("models-" + name.replace(" ", "-").replace("/", "-"))
                code, printed = run_cli(args + ["--models-dir", models])
                self.assertEqual(code, 1, printed)
                lines = printed.splitlines()
                self.assertEqual(len(lines), 1, printed)
                self.assertTrue(lines[0].startswith(PREFIX), printed)
                self.assertNotIn("unexpectedly", printed)
                file, cause = named
                self.assertIn(file, printed)
                self.assertIn(cause, printed)
                self.assertGreater(printed.index(cause), printed.index(file), printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])

    def test_tensors_kept_beside_the_graph_inside_the_release_are_read(self) -> None:
        """The release form a large export takes: every tensor in one file next to its graph."""
        folder = self.copy(self.release, "external-inside")
        path = os.path.join(folder, "onnx", "vocoder.onnx")
        onnx.save(onnx.load(path), path, save_as_external_data=True, all_tensors_to_one_file=True,
                  location="vocoder.data", size_threshold=0)
        self.assertGreater(os.path.getsize(os.path.join(folder, "onnx", "vocoder.data")), 0)
        code, printed = run_cli([folder, "--kind", "supertonic", "--models-dir", self.path("models-inside")])
        self.assertEqual(code, 0, printed)


class ConfigBounds(unittest.TestCase):
    """The bounded reader parses what the safe loader does, up to its bounds and not past."""

    def refusal(self, parse, text: str) -> str:
        with self.assertRaises(NotACheckpoint) as caught:
            parse(text, "c.yaml", "a test", "it")
        return str(caught.exception)

    def test_depth_is_bounded_exactly(self) -> None:
        for parse in (read_json, read_yaml):
            with self.subTest(parse.__name__):
                at_bound = "[" * MAX_DEPTH + "]" * MAX_DEPTH
                self.assertEqual(parse(at_bound, "c.yaml", "a test", "it"), json.loads(at_bound))
                past = "[" * (MAX_DEPTH + 1) + "]" * (MAX_DEPTH + 1)
                self.assertEqual(self.refusal(parse, past),
                                 f"c.yaml is not a test: it nests deeper than {MAX_DEPTH} levels")

    def test_aliases_within_the_budget_load_as_the_safe_loader_loads_them(self) -> None:
        text = ("defaults: &defaults {rate: 16000, window: [0.025, 0.01]}\n"
                "train: {<<: *defaults, shuffle: true}\nvalidation: *defaults\nlabels: &l [a, b]\nmore: [*l, *l]\n")
        self.assertEqual(read_yaml(text, "c.yaml", "a test", "it"), yaml.safe_load(text))
        # A list of a thousand aliases of a thousand values each is just past the budget.
        wide = "v: &v [" + ", ".join(["1"] * 999) + "]\nw: [" + ", ".join(["*v"] * 1000) + "]\n"
        self.assertIn("expands its aliases to more than", self.refusal(read_yaml, wide))

    def test_documents_that_do_not_parse_name_the_fault(self) -> None:
        self.assertIn("it is not valid JSON (Expecting value", self.refusal(read_json, "{\"a\": }"))
        self.assertIn("it is not valid YAML (found undefined alias 'x'", self.refusal(read_yaml, "a: *x"))
        self.assertIn("it is not valid YAML (unacceptable character", self.refusal(read_yaml, b"a: \xff\xfe\x00"))


if __name__ == "__main__":
    unittest.main()
