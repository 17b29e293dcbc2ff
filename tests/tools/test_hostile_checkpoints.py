"""The converter against checkpoints built to harm or confuse it: code that would run while the
weights are read, archive members that point elsewhere, sizes that would exhaust memory or
wrap round, malformed values, tokenizer files that would smuggle other files or control
characters into a set. Each ends in the converter's one-line refusal naming its cause, with
nothing of it run and nothing left in the models folder. Also how a run ends when it is
stopped or killed, and what it leaves on the disk when it finishes."""
from __future__ import annotations

import contextlib
import gzip
import io
import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from typing import Callable, Dict, List, Optional, Tuple
from unittest import mock

import torch
import yaml

import synthetic_campplus
import synthetic_canary
import synthetic_checkpoint as parakeet
import synthetic_ctc
import synthetic_diarizer as diarizer
import synthetic_sortformer
import synthetic_streaming
import synthetic_funasr as funasr
import synthetic_lseend as lseend
import synthetic_luxtts
import synthetic_neutts
import synthetic_supertonic
import synthetic_tts
import synthetic_whisper as whisper
from class_folder import class_folder
from model_convert.cli import main
from model_convert.nemo import archive as nemo_archive

torch.set_num_threads(2)

PREFIX = "convert-model: "


class TorchScriptPayload(torch.nn.Module):
    """Loading it as TorchScript runs __setstate__, which creates the file at `marker`."""

    def __init__(self, marker: str) -> None:
        super().__init__()
        self.marker = marker
        self.made = 0

    @torch.jit.export
    def __getstate__(self) -> List[str]:
        return [self.marker]

    @torch.jit.export
    def __setstate__(self, state: List[str]) -> None:
        self.marker = state[0]
        self.training = False
        self.made = int(torch.from_file(state[0], shared=True, size=1).numel())

    def forward(self, x: torch.Tensor) -> torch.Tensor:
        return x


class PicklePayload:
    """Unpickled by a pickle that allows it, it runs a shell command creating `marker`."""

    def __init__(self, marker: str) -> None:
        self.marker = marker

    def __reduce__(self):
        return os.system, (f"touch {shlex.quote(self.marker)}",)


def torchscript_bytes(marker: str) -> bytes:
    out = io.BytesIO()
    torch.jit.save(torch.jit.script(TorchScriptPayload(marker)), out)
    return out.getvalue()


def pickle_bytes(marker: str) -> bytes:
    out = io.BytesIO()
    torch.save({"encoder.weight": torch.zeros(2), "payload": PicklePayload(marker)}, out)
    return out.getvalue()


def cut_records(path: str, keep: int = 16) -> str:
    """Rewrites the torch.save zip at `path` with every storage record cut to its first `keep`
    bytes, its pickle still claiming the whole storages."""
    with open(path, "rb") as f:
        original = io.BytesIO(f.read())
    with zipfile.ZipFile(original) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as out:
        for info in source.infolist():
            data = source.read(info)
            out.writestr(info.filename, data[:keep] if "/data/" in info.filename else data)
    return path


def cut_bytes(content: object, keep: int = 16) -> bytes:
    """`content` as torch.save writes it, with its storage records cut as cut_records does."""
    with tempfile.NamedTemporaryFile(suffix=".pt") as scratch:
        torch.save(content, scratch.name)
        with open(cut_records(scratch.name, keep), "rb") as f:
            return f.read()


def write_file(path: str, data) -> None:
    with open(path, "wb" if isinstance(data, bytes) else "w", encoding=None if isinstance(data, bytes) else "utf-8") as f:
        f.write(data)


def tar_with(path: str, members: List[tarfile.TarInfo], data: Dict[str, bytes]) -> str:
    with tarfile.open(path, "w") as archive:
        for info in members:
            payload = data.get(info.name)
            if payload is not None:
                info.size = len(payload)
            archive.addfile(info, io.BytesIO(payload) if payload is not None else None)
    return path


def replaced(folder: str, file: str, write: Callable[[str], None]) -> str:
    """`folder` with its `file` (a path in it) removed and written anew by `write`."""
    target = os.path.join(folder, file)
    if os.path.lexists(target):
        os.remove(target)
    write(target)
    return folder


def write_safetensors_header(path: str, header: object, data: bytes = b"") -> None:
    """A safetensors file of `header` (JSON text as it stands, or an object to encode) and `data`."""
    encoded = (header if isinstance(header, str) else json.dumps(header)).encode()
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(encoded)) + encoded + data)


def fifo(path: str) -> None:
    """A pipe no one writes to: opening it to read waits for a writer."""
    os.mkfifo(path)


def dev_zero(path: str) -> None:
    """A link to /dev/zero: a file of no size that never ends."""
    os.symlink("/dev/zero", path)


def with_value(tensors: Dict[str, torch.Tensor], key: str, value: float) -> Dict[str, torch.Tensor]:
    """`tensors` with the first value of `key` set to `value`."""
    changed = tensors[key].clone()
    changed.view(-1)[0] = value
    return dict(tensors, **{key: changed})


def run_cli(args: List[str]) -> Tuple[int, str]:
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = main(args)
    return code, err.getvalue()


def onnx_constant(path: str, dims: List[int], raw: bytes) -> str:
    """An ONNX graph of one float constant of shape `dims` holding `raw` as its data."""
    import onnx  # Debian's python3-onnx, as the ONNX converters read it
    from onnx import helper

    tensor = onnx.TensorProto(name="w", data_type=onnx.TensorProto.FLOAT, dims=dims, raw_data=raw)
    graph = helper.make_graph([helper.make_node("Constant", [], ["c"], value=tensor)], "g", [],
                              [helper.make_tensor_value_info("c", onnx.TensorProto.FLOAT, [1])])
    write_file(path, helper.make_model(graph).SerializeToString())
    return path


def converter_command(*args: str) -> List[str]:
    return [sys.executable, "-m", "model_convert", *args]


class HostileCheckpoints(unittest.TestCase):
    """One table over every kind of checkpoint."""

    # Narrow: the refusals come before any network would be built.
    shape = parakeet.Shape(layers=1, vocab_size=1024, d_model=64, heads=2, ff=256, channels=16)
    dims = whisper.Dims(n_audio_state=384, n_text_state=384, n_audio_head=6, n_text_head=6,
                        n_audio_layer=1, n_text_layer=1)

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="hostile-checkpoints-")
        cls.marker = os.path.join(cls.root, "payload-ran")
        cls.config = parakeet.model_config(cls.shape)
        cls.weights = parakeet.state_dict(cls.shape, seed=4)
        cls.tokenizer = parakeet.sentencepiece_model(parakeet.pieces(1024))
        cls.whisper_weights = whisper.state_dict(cls.dims, seed=5)

    def path(self, name: str) -> str:
        return os.path.join(self.root, name)

    # Parakeet archives -------------------------------------------------------------------

    def nemo(self, name: str, config=None, weights=None, tokenizer=None, weights_bytes: Optional[bytes] = None) -> str:
        path = parakeet.write_archive(self.path(name), config or self.config, weights or self.weights,
                                      tokenizer or self.tokenizer)
        if weights_bytes is not None:
            members = {"model_config.yaml": yaml.safe_dump(config or self.config).encode(),
                       "model_weights.ckpt": weights_bytes, parakeet.TOKENIZER_MEMBER: tokenizer or self.tokenizer}
            tar_with(path, [tarfile.TarInfo("./" + n) for n in members], {"./" + n: d for n, d in members.items()})
        return path

    def family_nemo(self, name: str, config: dict, weights_bytes: bytes, tokenizer: Optional[bytes] = None,
                    odd: Optional[tarfile.TarInfo] = None) -> str:
        """An archive of another NVIDIA family (its kind read from the config) with the given
        bytes as its weights, and one more member `odd` of a byte when given."""
        data = {"./model_config.yaml": yaml.safe_dump(config).encode(), "./model_weights.ckpt": weights_bytes}
        if tokenizer is not None:
            data["./" + parakeet.TOKENIZER_MEMBER] = tokenizer
        members = [tarfile.TarInfo(n) for n in data]
        if odd is not None:
            data[odd.name] = b"x"
            members.append(odd)
        return tar_with(self.path(name), members, data)

    def canary_nemo(self, name: str, weights_bytes: bytes, odd: Optional[tarfile.TarInfo] = None) -> str:
        return self.family_nemo(name, synthetic_canary.model_config(synthetic_canary.Shape()), weights_bytes,
                                parakeet.sentencepiece_model(["<unk>", "a"]), odd)

    def config_with(self, section: str, **changes) -> dict:
        return dict(self.config, **{section: dict(self.config[section], **changes)})

    def nemo_members(self, name: str, odd: tarfile.TarInfo, odd_data: Optional[bytes] = None) -> str:
        """The checkpoint's own members with one more: `odd`."""
        weights = io.BytesIO()
        torch.save(self.weights, weights)
        data = {"./model_config.yaml": yaml.safe_dump(self.config).encode(),
                "./model_weights.ckpt": weights.getvalue(), "./" + parakeet.TOKENIZER_MEMBER: self.tokenizer}
        members = [tarfile.TarInfo(n) for n in data]
        if odd_data is not None:
            data[odd.name] = odd_data
        return tar_with(self.path(name), members + [odd], data)

    def truncated_nemo(self) -> str:
        path = self.nemo("truncated.nemo")
        os.truncate(path, os.path.getsize(path) // 2)
        return path

    def deep_yaml_nemo(self) -> str:
        path = self.nemo("deep-yaml.nemo")
        weights = io.BytesIO()
        torch.save(self.weights, weights)
        data = {"./model_config.yaml": b"[" * 200000, "./model_weights.ckpt": weights.getvalue(),
                "./" + parakeet.TOKENIZER_MEMBER: self.tokenizer}
        return tar_with(path, [tarfile.TarInfo(n) for n in data], data)

    def vocabulary_nemo(self, name: str, piece: str) -> str:
        pieces = parakeet.pieces(1024)
        pieces[500] = piece
        return self.nemo(name, tokenizer=parakeet.sentencepiece_model(pieces))

    def parakeet_hub(self, name: str, config_changes: Optional[dict] = None) -> str:
        return parakeet.write_hub_folder(self.path(name), self.shape, parakeet.without_hub_biases(self.weights),
                                         config_changes)

    def parakeet_hub_with(self, name: str, file: str, write: Callable[[str], None]) -> str:
        return replaced(self.parakeet_hub(name), file, write)

    def parakeet_pieces_with(self, name: str, first: Dict[str, int]) -> str:
        """A Parakeet hub folder whose tokenizer.json vocabulary starts with the pieces `first`."""
        vocab = {piece: index for index, piece in enumerate(parakeet.pieces(self.shape.vocab_size))}
        document = {"version": "1.0", "model": {"type": "BPE", "vocab": dict(first, **vocab), "merges": []}}
        return self.parakeet_hub_with(name, "tokenizer.json", lambda p: write_file(p, json.dumps(document)))

    # Whisper checkpoints -----------------------------------------------------------------

    def hub(self, name: str, config_change: Optional[dict] = None) -> str:
        return whisper.write_hub(self.path(name), self.dims, self.whisper_weights,
                                 config_change=config_change)

    def hub_with_file(self, name: str, file: str, write: Callable[[str], None]) -> str:
        return replaced(self.hub(name), file, write)

    def hub_with_weights(self, name: str, header: object, data: bytes = b"") -> str:
        return self.hub_with_file(name, "model.safetensors", lambda p: write_safetensors_header(p, header, data))

    def tokenizer_with(self, name: str, change: Callable[[dict], None]) -> str:
        document = whisper.tokenizer_json(self.dims.n_vocab)
        change(document)
        return self.hub_with_file(name, "tokenizer.json",
                                  lambda p: write_file(p, json.dumps(document)))

    def original(self, name: str, dims) -> str:
        path = self.path(name)
        torch.save({"dims": dims, "model_state_dict": self.whisper_weights}, path)
        return path

    def bytes_file(self, name: str, data: bytes) -> str:
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    # Speech-synthesis checkpoints ---------------------------------------------------------

    def synthesis_folder(self, name: str, kind: str, files: Dict[str, object]) -> List[str]:
        """A folder holding `files` (path in it -> bytes or text) and the option naming its kind."""
        for relative, data in files.items():
            os.makedirs(os.path.dirname(self.path(os.path.join(name, relative))), exist_ok=True)
            write_file(self.path(os.path.join(name, relative)), data)
        return [self.path(name), "--kind", kind]

    # Speaker-model checkpoints ------------------------------------------------------------

    def pipeline(self, name: str, **changes) -> List[str]:
        """A diarization pipeline folder and the option naming its kind."""
        return [diarizer.write_pipeline(self.path(name), **changes), "--kind", "diarizer"]

    def pipeline_with(self, name: str, file: str, write: Callable[[str], None]) -> List[str]:
        """A pipeline folder whose `file` is written by `write`, and the option naming its kind."""
        return [replaced(diarizer.write_pipeline(self.path(name)), file, write), "--kind", "diarizer"]

    def segmentation_with(self, payload: object) -> dict:
        state = diarizer.segmentation_state(diarizer.SMALL)
        return diarizer.training_checkpoint(dict(state, **{"classifier.bias": payload}),
                                            diarizer.hyper_parameters(diarizer.SMALL))

    def funasr_with_weights(self, name: str, data: bytes, kind: str) -> List[str]:
        """A FunASR folder of `kind` whose model.pt holds `data`."""
        folder = funasr.write_family(kind, self.path(name))
        write_file(os.path.join(folder, "model.pt"), data)
        return [folder, "--kind", kind]

    def styletts2_with(self, name: str, data: bytes) -> str:
        """A StyleTTS2 checkpoint holding `data` in place of its weights, its config.yml beside it."""
        checkpoint = synthetic_tts.write_styletts2(self.path(name))
        write_file(checkpoint, data)
        return checkpoint

    def luxtts_with(self, name: str, file: str, write: Callable[[str], None]) -> List[str]:
        return [replaced(synthetic_luxtts.write_snapshot(self.path(name)), file, write), "--kind", "luxtts"]

    def lseend_file(self, name: str, data: bytes) -> List[str]:
        return [self.bytes_file(name, data), "--kind", "lseend", "--variant", "ami"]

    def neutts_with(self, name: str, file: str, write: Callable[[str], None]) -> List[str]:
        return [replaced(synthetic_neutts.write_backbone(self.path(name)), file, write), "--kind", "neutts"]

    def neutts_config(self, name: str, **changes) -> List[str]:
        folder = synthetic_neutts.write_backbone(self.path(name))
        with open(os.path.join(folder, "config.json"), encoding="utf-8") as f:
            config = dict(json.load(f), **changes)
        return [replaced(folder, "config.json", lambda p: write_file(p, json.dumps(config))), "--kind", "neutts"]

    def beside_checkpoint(self, checkpoint: str, kind: str, file: str, write: Callable[[str], None]) -> List[str]:
        """`checkpoint` of `kind`, the file `file` beside it written by `write`."""
        replaced(os.path.dirname(checkpoint), file, write)
        return [checkpoint, "--kind", kind]

    def funasr_with(self, name: str, kind: str, file: str, write: Callable[[str], None]) -> List[str]:
        return [replaced(funasr.write_family(kind, self.path(name)), file, write), "--kind", kind]

    def cases(self):
        """(name, checkpoint or its arguments, what the refusal says)."""
        marker = self.marker
        outside = self.bytes_file("outside-secret.txt", b"not for the set")
        link = tarfile.TarInfo("./linked_tokenizer.model")
        link.type, link.linkname = tarfile.SYMTYPE, "/etc/passwd"
        hard = tarfile.TarInfo("./hard_tokenizer.model")
        hard.type, hard.linkname = tarfile.LNKTYPE, "./model_config.yaml"
        huge = 2 ** 62
        words = whisper.tokenizer_json(self.dims.n_vocab)["model"]["vocab"]
        first_word = next(w for w, i in words.items() if i == 300)
        return [
            # Code that would run while the weights are read.
            ("TorchScript weights in an archive", self.nemo("ts.nemo", weights_bytes=torchscript_bytes(marker)),
             "model_weights.ckpt holds TorchScript code"),
            ("TorchScript .pt file", self.bytes_file("ts.pt", torchscript_bytes(marker)), "holds TorchScript code"),
            ("pickle calling os.system in an archive", self.nemo("pickle.nemo", weights_bytes=pickle_bytes(marker)),
             "torch cannot read model_weights.ckpt"),
            ("TorchScript weights in a CTC archive", [self.nemo("ctc-ts.nemo", weights_bytes=torchscript_bytes(marker)),
                                                      "--ctc"], "model_weights.ckpt holds TorchScript code"),
            ("pickle calling os.system in a streaming archive",
             self.family_nemo("streaming-pickle.nemo",
                              synthetic_streaming.model_config(synthetic_streaming.StreamingShape()),
                              pickle_bytes(marker), parakeet.sentencepiece_model(["<unk>", "a"])),
             "torch cannot read model_weights.ckpt"),
            ("Sortformer archive whose weights' records are cut to 16 bytes",
             self.family_nemo("diar-cut-v2.1.nemo", synthetic_sortformer.model_config(synthetic_sortformer.Shape()),
                              cut_bytes({"encoder.weight": torch.zeros(1024)})),
             "is not a Sortformer diarizer checkpoint (.nemo archive): model_weights.ckpt claims "),
            ("TorchScript weights in a Sortformer archive",
             self.family_nemo("diar-ts-v2.1.nemo", synthetic_sortformer.model_config(synthetic_sortformer.Shape()),
                              torchscript_bytes(marker)),
             "is not a Sortformer diarizer checkpoint (.nemo archive): model_weights.ckpt holds TorchScript code"),
            ("pickle calling os.system in a Canary archive",
             self.canary_nemo("canary-pickle.nemo", pickle_bytes(marker)),
             "is not a Canary checkpoint (.nemo archive): torch cannot read model_weights.ckpt"),
            ("pickle calling os.system as a .pt file", self.bytes_file("pickle.pt", pickle_bytes(marker)),
             "torch cannot read it"),
            ("pickle calling os.system as pytorch_model.bin",
             self.hub_with_file("pickle-bin", "pytorch_model.bin",
                                lambda p: (os.remove(os.path.join(os.path.dirname(p), "model.safetensors")),
                                           write_file(p, pickle_bytes(marker)))),
             "torch cannot read it"),
            ("pickle calling os.system in place of a segmentation tensor",
             self.pipeline("pickle-tensor", segmentation=self.segmentation_with(PicklePayload(marker))),
             "'state_dict' holds 'classifier.bias', which is not a tensor"),
            ("TorchScript as the segmentation checkpoint",
             self.pipeline_with("ts-segmentation", "segmentation/pytorch_model.bin",
                                lambda p: write_file(p, torchscript_bytes(marker))), "holds TorchScript code"),
            ("pickle calling os.system as a CAM++ checkpoint",
             [self.bytes_file("campplus.bin", pickle_bytes(marker)), "--kind", "campplus"],
             "'payload', which is not a tensor"),
            ("TorchScript as a CAM++ checkpoint", [self.bytes_file("ts-campplus.bin", torchscript_bytes(marker)),
                                                   "--kind", "campplus"], "holds TorchScript code"),
            ("pickle calling os.system as FSMN weights",
             self.funasr_with_weights("pickle-fsmn", pickle_bytes(marker), "fsmn-vad"), "torch cannot read it"),
            ("TorchScript as Paraformer weights",
             self.funasr_with_weights("ts-paraformer", torchscript_bytes(marker), "paraformer"),
             "holds TorchScript code"),
            ("TorchScript as SenseVoice weights",
             self.funasr_with_weights("ts-sensevoice", torchscript_bytes(marker), "sensevoice"),
             "holds TorchScript code"),
            ("pickle calling os.system in place of an LS-EEND tensor",
             self.lseend_file("pickle-lseend.ckpt", pickle_bytes(marker)), "'payload', which is not a tensor"),
            ("TorchScript as an LS-EEND checkpoint", self.lseend_file("ts-lseend.ckpt", torchscript_bytes(marker)),
             "holds TorchScript code"),
            ("pickle calling os.system as the LuxTTS model.pt",
             self.synthesis_folder("lux-pickle", "luxtts", {"model.pt": pickle_bytes(marker), "tokens.txt": "_\t0\n",
                                                            "config.json": '{"model": {}}'}),
             "holds no 'model' of tensors"),
            ("TorchScript as the LuxTTS model.pt",
             self.synthesis_folder("lux-ts", "luxtts", {"model.pt": torchscript_bytes(marker), "tokens.txt": "_\t0\n",
                                                        "config.json": '{"model": {}}'}),
             "holds TorchScript code"),
            ("TorchScript as a Canary archive's weights", self.canary_nemo("canary-ts.nemo", torchscript_bytes(marker)),
             "is not a Canary checkpoint (.nemo archive): model_weights.ckpt holds TorchScript code"),
            ("TorchScript as the embedding checkpoint",
             self.pipeline_with("ts-embedding", "embedding/pytorch_model.bin",
                                lambda p: write_file(p, torchscript_bytes(marker))), "holds TorchScript code"),
            ("TorchScript as FSMN weights", self.funasr_with_weights("ts-fsmn", torchscript_bytes(marker), "fsmn-vad"),
             "holds TorchScript code"),
            ("pickle calling os.system as SenseVoice weights",
             self.funasr_with_weights("pickle-sensevoice", pickle_bytes(marker), "sensevoice"), "torch cannot read it"),
            ("pickle calling os.system as a StyleTTS2 checkpoint",
             [self.styletts2_with("pickle-styletts2", pickle_bytes(marker)), "--kind", "styletts2"],
             "it has no 'net' of state dicts"),
            ("TorchScript as the NeuCodec weights",
             self.synthesis_folder("codec-ts", "neucodec", {"pytorch_model.bin": torchscript_bytes(marker)}),
             "holds TorchScript code"),
            ("pickle calling os.system as the NeuCodec weights",
             self.synthesis_folder("codec-pickle", "neucodec", {"pytorch_model.bin": pickle_bytes(marker)}),
             "NeuCodec checkpoint"),
            ("200,000-deep NeuTTS tokenizer.json",
             self.synthesis_folder("deep-tokenizer", "neutts", {
                 "config.json": json.dumps({"model_type": "qwen2", "vocab_size": 8, "hidden_size": 8,
                                            "num_hidden_layers": 1, "num_attention_heads": 2,
                                            "num_key_value_heads": 1, "intermediate_size": 8, "rms_norm_eps": 1e-6,
                                            "rope_theta": 10000.0}),
                 "tokenizer.json": "[" * 200000}), "its tokenizer.json nests deeper than 100 levels"),
            ("a Supertonic graph that is no ONNX file",
             self.synthesis_folder("not-onnx", "supertonic", {"onnx/duration_predictor.onnx": b"\x00\xff" * 64}),
             "not an ONNX model"),
            # Records shorter than the storages their pickle claims: torch would size each storage
            # by the claim, over the record's bytes, and read past them.
            ("CAM++ checkpoint with every record cut to 16 bytes",
             [cut_records(synthetic_campplus.write_checkpoint(self.path("cut-campplus.bin"))), "--kind", "campplus"],
             "cut-campplus.bin is not a CAM++ speaker-embedding checkpoint (a torch.save state dict): it claims "),
            ("Paraformer weights with every record cut to 16 bytes",
             self.funasr_with_weights("cut-paraformer", cut_bytes(funasr.paraformer_state()), "paraformer"),
             "model.pt is not a Paraformer"),
            ("StyleTTS2 checkpoint with every record cut to 16 bytes",
             [cut_records(synthetic_tts.write_styletts2(self.path("cut-styletts2"))), "--kind", "styletts2"],
             "bytes for the record data/"),
            ("Kokoro weights with every record cut to 16 bytes",
             [cut_records(synthetic_tts.write_kokoro(self.path("cut-kokoro"))), "--kind", "kokoro"],
             "which holds only 16"),
            ("Canary archive whose weights' records are cut to 16 bytes",
             self.canary_nemo("canary-cut.nemo", cut_bytes({"encoder.weight": torch.zeros(1024)})),
             "is not a Canary checkpoint (.nemo archive): model_weights.ckpt claims "),
            ("segmentation checkpoint with every record cut to 16 bytes",
             self.pipeline_with("cut-segmentation", "segmentation/pytorch_model.bin", lambda p: write_file(
                 p, cut_bytes(diarizer.training_checkpoint(diarizer.segmentation_state(diarizer.SMALL),
                                                           diarizer.hyper_parameters(diarizer.SMALL))))),
             "pytorch_model.bin is not a "),
            ("FSMN weights with every record cut to 16 bytes",
             self.funasr_with_weights("cut-fsmn", cut_bytes(funasr.fsmn_state()), "fsmn-vad"), "model.pt is not a"),
            ("SenseVoice weights with every record cut to 16 bytes",
             self.funasr_with_weights("cut-sensevoice", cut_bytes(funasr.sensevoice_state()), "sensevoice"),
             "model.pt is not a"),
            ("LS-EEND checkpoint with every record cut to 16 bytes",
             self.lseend_file("cut-lseend.ckpt",
                              cut_bytes(lseend.training_checkpoint(lseend.state_dict(lseend.SMALL)))),
             "cut-lseend.ckpt is not a"),
            ("LuxTTS model.pt with every record cut to 16 bytes",
             self.luxtts_with("cut-luxtts", "model.pt", lambda p: write_file(p, cut_bytes(
                 {"model": synthetic_luxtts.state_dict(len(synthetic_luxtts.SYMBOLS))}))), "model.pt is not a"),
            ("NeuCodec weights with every record cut to 16 bytes",
             self.synthesis_folder("cut-codec", "neucodec",
                                   {"pytorch_model.bin": cut_bytes(synthetic_neutts.codec_state_dict())}),
             "pytorch_model.bin is not a"),
            ("Parakeet archive whose weights' records are cut to 16 bytes",
             self.nemo("cut-records.nemo", weights_bytes=cut_bytes(self.weights)),
             "cut-records.nemo is not a Parakeet checkpoint (.nemo archive): model_weights.ckpt claims "),
            # Archive members that point elsewhere, and damaged archives.
            ("member with ..", self.nemo_members("dotdot.nemo", tarfile.TarInfo("../escaped.txt"), b"x"),
             "points outside the archive"),
            ("member with an absolute name", self.nemo_members("absolute.nemo", tarfile.TarInfo("/tmp/abs.txt"), b"x"),
             "points outside the archive"),
            ("symbolic link member", self.nemo_members("symlink.nemo", link), "is not a regular file"),
            ("hard link member", self.nemo_members("hardlink.nemo", hard), "is not a regular file"),
            ("member with .. in a Canary archive",
             self.canary_nemo("canary-dotdot.nemo", b"", tarfile.TarInfo("../escaped.txt")),
             "points outside the archive"),
            ("symbolic link member in a Canary archive", self.canary_nemo("canary-link.nemo", b"", link),
             "is not a regular file"),
            ("truncated archive", self.truncated_nemo(), "damaged archive"),
            ("200,000-deep YAML", self.deep_yaml_nemo(), "model_config.yaml nests deeper than 100 levels"),
            # Sizes and values a config gives that the tensors contradict or that make no sense.
            ("zero heads", self.nemo("heads.nemo", self.config_with("encoder", n_heads=0)), "encoder.n_heads is 0"),
            ("string width", self.nemo("width.nemo", self.config_with("encoder", d_model="1024")),
             "encoder.d_model is '1024'"),
            ("width the tensors contradict", self.nemo("wide.nemo", self.config_with("encoder", d_model=1 << 14)),
             "encoder.d_model is 16384 but tensor"),
            ("string durations", self.nemo("durations.nemo", self.config_with("decoding", durations=["a", "b"])),
             "a TDT duration is 'a'"),
            ("zero hop", self.nemo("hop.nemo", self.config_with("preprocessor", window_stride=0.0)),
             "moved by 0"),
            ("hub config with 200,000 encoder layers", self.hub("layers", {"encoder_layers": 200000}),
             "n_audio_layer is 200000"),
            ("hub config with zero heads", self.hub("heads", {"encoder_attention_heads": 0}),
             "n_audio_head 0 does not divide"),
            ("200,000-deep config.json",
             self.hub_with_file("deep-json", "config.json", lambda p: write_file(p, "[" * 200000)),
             "config.json nests deeper than 100 levels"),
            ("string dims", self.original("string-dims.pt", "n_mels n_audio_ctx n_audio_state n_audio_head "
                                          "n_audio_layer n_vocab n_text_ctx n_text_state n_text_head n_text_layer"),
             "not mappings"),
            ("text in dims", self.original("text-dims.pt", dict(self.dims.as_dict(), n_audio_head="6")),
             "no whole number n_audio_head"),
            # safetensors headers that lie.
            ("negative shape", self.hub_with_weights(
                "negative", {"w": {"dtype": "F32", "shape": [-1, 4], "data_offsets": [0, 0]}}), "has the shape"),
            ("shape whose product wraps round", self.hub_with_weights(
                "wraps", {"w": {"dtype": "F32", "shape": [huge, huge, 4], "data_offsets": [0, 0]}}),
             "lies outside the file"),
            ("offsets past the end", self.hub_with_weights(
                "past-end", {"w": {"dtype": "F32", "shape": [4], "data_offsets": [1 << 40, (1 << 40) + 16]}}, b"x" * 16),
             "lies outside the file"),
            ("NeuTTS backbone whose offsets lie past the end",
             [replaced(synthetic_neutts.write_backbone(self.path("past-end-neutts")), "model.safetensors",
                       lambda p: write_safetensors_header(p, {"model.embed_tokens.weight": {
                           "dtype": "BF16", "shape": [4], "data_offsets": [1 << 40, (1 << 40) + 8]}}, b"x" * 8)),
              "--kind", "neutts"], "lies outside the file"),
            ("NeuTTS backbone with a shape whose product wraps round",
             [replaced(synthetic_neutts.write_backbone(self.path("wraps-neutts")), "model.safetensors",
                       lambda p: write_safetensors_header(p, {"model.embed_tokens.weight": {
                           "dtype": "BF16", "shape": [huge, huge, 4], "data_offsets": [0, 0]}})),
              "--kind", "neutts"], "lies outside the file"),
            ("Silero constant of 2^40 values holding one",
             onnx_constant(self.path("huge-silero.onnx"), [1 << 40], bytes(4)),
             "the tensor 'w' has the shape [1099511627776] but holds 1 of its 1099511627776 values"),
            ("Silero constant whose shape wraps round",
             onnx_constant(self.path("wraps-silero.onnx"), [huge, huge, 4], b""),
             f"the tensor 'w' has the shape [{huge}, {huge}, 4] but holds 0 of its"),
            ("Silero constant of a value and a half", onnx_constant(self.path("half-silero.onnx"), [1], bytes(6)),
             "stores raw data that is no whole number of values"),
            ("huge header", self.hub_with_file(
                "huge-header", "model.safetensors", lambda p: write_file(p, struct.pack("<Q", 1 << 40) + b"{}")),
             "safetensors header too large"),
            # Tokenizer files: other files smuggled in, unreadable ones, control characters.
            ("tokenizer.json linked outside the folder",
             self.hub_with_file("linked", "tokenizer.json", lambda p: os.symlink(outside, p)),
             "a link to a file outside the checkpoint folder"),
            ("tokenizer.json that is no JSON",
             self.hub_with_file("garbled-tokenizer", "tokenizer.json", lambda p: write_file(p, b"\x00\xff{")),
             "tokenizer.json"),
            ("escape sequence in a Whisper piece",
             self.tokenizer_with("escape", lambda d: d["model"]["vocab"].update({"\u001b[2J": 300}) or
                                 d["model"]["vocab"].pop(first_word)), "U+001B"),
            ("direction override in an added token",
             self.tokenizer_with("override", lambda d: d["added_tokens"][0].update(content="<|\u202eend|>")),
             "U+202E"),
            ("line break in a Parakeet piece", self.vocabulary_nemo("newline.nemo", "\u2581a\nb"), "U+000A"),
            ("C1 control in a Parakeet piece", self.vocabulary_nemo("c1.nemo", "\u2581\u009bx"), "U+009B"),
            ("isolate mark in a Parakeet piece", self.vocabulary_nemo("isolate.nemo", "\u2581\u2067x"), "U+2067"),
            *self.sizes_the_tensors_contradict(),
            *self.side_files_that_are_no_regular_files(),
            *self.contradictions_within_a_file(),
            *self.files_that_are_broken(),
        ]

    def sizes_the_tensors_contradict(self):
        """A size a config gives, held against the tensors before anything is made of it."""
        embedding = "tensor 'decoder.prediction.embed.weight' has shape [1025, "
        neutts = "which has shape"
        return [
            *[(f"Parakeet hub config.json with vocab_size {size}",
               self.parakeet_hub(f"vocab-{size}", {"vocab_size": size, "blank_token_id": size - 1}),
               f"config.json gives vocab_size {size} but {embedding}") for size in (2 * 10 ** 8, 10 ** 9)],
            ("Whisper hub config.json with vocab_size 10^9", self.hub("vocab", {"vocab_size": 10 ** 9}),
             "a Whisper model of width 384 with a vocabulary of 1000000000 tokens"),
            *[(f"NeuTTS config.json with {key} 10^9", self.neutts_config(f"neutts-{key}", **{key: 10 ** 9}),
               f"{tensor}', {neutts}") for key, tensor in (
                   ("vocab_size", "model.embed_tokens.weight"), ("hidden_size", "model.embed_tokens.weight"),
                   ("intermediate_size", "model.layers.0.mlp.gate_proj.weight"))],
            ("NeuTTS config.json with 10^9 layers", self.neutts_config("neutts-layers", num_hidden_layers=10 ** 9),
             "the weights hold 2 layers, config.json says 1000000000"),
        ]

    def side_files_that_are_no_regular_files(self):
        """A side file that is a pipe (opening it would wait for ever) or a link to /dev/zero
        (reading it would never end)."""
        regular = "(it is not a regular file)"
        return [
            ("Whisper config.json that is a pipe", self.hub_with_file("config-fifo", "config.json", fifo),
             f"config.json cannot be read {regular}"),
            ("Whisper config.json linked to /dev/zero", self.hub_with_file("config-zero", "config.json", dev_zero),
             f"config.json cannot be read {regular}"),
            ("Whisper shard index that is a pipe",
             self.hub_with_file("index-fifo", "model.safetensors.index.json", fifo),
             f"model.safetensors.index.json cannot be read {regular}"),
            ("Parakeet tokenizer.json linked to /dev/zero",
             self.parakeet_hub_with("tokenizer-zero", "tokenizer.json", dev_zero),
             f"tokenizer.json cannot be read {regular}"),
            ("Parakeet processor_config.json that is a pipe",
             self.parakeet_hub_with("processor-fifo", "processor_config.json", fifo),
             f"processor_config.json cannot be read {regular}"),
            ("NeuTTS config.json that is a pipe", self.neutts_with("neutts-config-fifo", "config.json", fifo),
             f"its config.json cannot be read {regular}"),
            ("NeuTTS tokenizer.json linked to /dev/zero",
             self.neutts_with("neutts-tokenizer-zero", "tokenizer.json", dev_zero),
             f"its tokenizer.json cannot be read {regular}"),
            ("Kokoro config.json linked to /dev/zero",
             self.beside_checkpoint(synthetic_tts.write_kokoro(self.path("kokoro-zero")), "kokoro", "config.json",
                                    dev_zero), f"its config.json cannot be read {regular}"),
            ("StyleTTS2 config.yml that is a pipe",
             self.beside_checkpoint(synthetic_tts.write_styletts2(self.path("styletts2-fifo")), "styletts2",
                                    "config.yml", fifo), f"its config.yml cannot be read {regular}"),
            ("FSMN-VAD config.yaml that is a pipe", self.funasr_with("fsmn-fifo", "fsmn-vad", "config.yaml", fifo),
             "fsmn-fifo is not an FSMN voice-activity folder (model.pt, am.mvn and config.yaml): config.yaml is not a "
             "regular file"),
            ("Paraformer am.mvn linked to /dev/zero",
             self.funasr_with("paraformer-zero", "paraformer", "am.mvn", dev_zero), "am.mvn is not a regular file"),
            ("Paraformer tokens.json that is a pipe",
             self.funasr_with("paraformer-fifo", "paraformer", "tokens.json", fifo),
             "tokens.json is not a regular file"),
            ("SenseVoice piece model linked to /dev/zero",
             self.funasr_with("sensevoice-zero", "sensevoice", funasr.BPE_MODEL, dev_zero),
             f"{funasr.BPE_MODEL} is not a regular file"),
            ("LuxTTS tokens.txt that is a pipe", self.luxtts_with("luxtts-fifo", "tokens.txt", fifo),
             f"its tokens.txt is unreadable {regular}"),
            ("Supertonic tts.json that is a pipe",
             [replaced(synthetic_supertonic.write_release(self.path("supertonic-fifo")), "onnx/tts.json", fifo),
              "--kind", "supertonic"], f"its tts.json cannot be read {regular}"),
            ("PLDA parameters that are a pipe", self.pipeline_with("plda-fifo", "plda/plda.npz", fifo),
             "plda/plda.npz is not a regular file"),
        ]

    def contradictions_within_a_file(self):
        """A file at odds with itself: one name for two tensors, shared bytes, one id for two pieces."""
        entry = {"dtype": "F32", "shape": [2], "data_offsets": [0, 8]}
        twice = '{"w": %s, "w": %s}' % (json.dumps(entry), json.dumps(dict(entry, data_offsets=[8, 16])))
        return [
            ("tensor named twice in a safetensors header", self.hub_with_weights("named-twice", twice, bytes(16)),
             "model.safetensors is not a Whisper checkpoint (.pt file or model-hub folder with config.json): its "
             "header gives 'w' twice"),
            ("tensors sharing bytes", self.hub_with_weights("overlap", {
                "a": {"dtype": "F32", "shape": [4], "data_offsets": [0, 16]},
                "b": {"dtype": "F32", "shape": [2], "data_offsets": [8, 16]}}, bytes(16)),
             "tensors 'a' and 'b' share bytes of the file"),
            ("a tensor inside another", self.hub_with_weights("inside", {
                "a": {"dtype": "F32", "shape": [1], "data_offsets": [20, 24]},
                "b": {"dtype": "F32", "shape": [8], "data_offsets": [0, 32]},
                "c": {"dtype": "F32", "shape": [1], "data_offsets": [32, 36]}}, bytes(36)),
             "tensors 'b' and 'a' share bytes of the file"),
            ("an empty piece and another for one id", self.parakeet_pieces_with("empty-piece", {"": 5}),
             "tokenizer.json gives the id 5 to two pieces, '' and "),
            ("two pieces for one id", self.parakeet_pieces_with("twice-piece", {"\u2581x": 7}),
             "tokenizer.json gives the id 7 to two pieces, '\u2581x' and "),
        ]

    def files_that_are_broken(self):
        """Weights that are not finite, and a config.json that is no JSON object: each named
        with its fault, not taken for a checkpoint of another kind."""
        encoder_key = next(k for k in self.weights if k.startswith("encoder."))
        lseend_state = lseend.state_dict(lseend.SMALL)
        lseend_key = next(iter(lseend_state))
        not_finite = "holds values that are not finite (NaN or infinity)"

        def broken(name: str, text: str, write=None) -> str:
            folder = (write or self.hub)(name)
            return replaced(folder, "config.json", lambda p: write_file(p, text))

        return [
            ("NaN in a Parakeet archive's weights",
             self.nemo("nan.nemo", weights=with_value(self.weights, encoder_key, float("nan"))),
             f"nan.nemo: tensor '{encoder_key}' {not_finite}"),
            ("infinity in Whisper weights",
             whisper.write_hub(self.path("inf-whisper"), self.dims,
                               with_value(self.whisper_weights, "encoder.conv1.weight", float("inf"))),
             f"inf-whisper: tensor 'encoder.conv1.weight' {not_finite}"),
            ("NaN in LS-EEND weights",
             self.lseend_file("nan-lseend.ckpt", self.saved(lseend.training_checkpoint(
                 with_value(lseend_state, lseend_key, float("nan"))))), f"nan-lseend.ckpt: tensor '"),
            ("Whisper config.json that is no JSON", broken("broken-whisper", "{"),
             f"{PREFIX}{self.path('broken-whisper')}/config.json is not valid JSON (Expecting property name "
             "enclosed in double quotes: line 1 column 2 (char 1))"),
            ("Parakeet config.json that is no JSON", broken("broken-parakeet", '{"model_type": "parakeet_tdt",',
                                                            self.parakeet_hub),
             f"{PREFIX}{self.path('broken-parakeet')}/config.json is not valid JSON (Expecting property name "
             "enclosed in double quotes: line 1 column 31 (char 30))"),
            ("config.json that is a list", broken("list-config", "[1, 2]"),
             f"{PREFIX}{self.path('list-config')}/config.json is not a JSON object"),
            ("NeuTTS config.json that is no JSON",
             self.neutts_with("neutts-broken", "config.json", lambda p: write_file(p, "")),
             "its config.json is not valid JSON (Expecting value: line 1 column 1 (char 0))"),
        ]

    def saved(self, content: object) -> bytes:
        out = io.BytesIO()
        torch.save(content, out)
        return out.getvalue()

    def test_every_hostile_checkpoint_is_refused_in_one_line(self) -> None:
        for name, checkpoint, message in self.cases():
            with self.subTest(name):
                if os.path.exists(self.marker):  # left by a case before, which has failed already
                    os.remove(self.marker)
                models = self.path("models-" + name.replace(" ", "-").replace("/", "-"))
                args = checkpoint if isinstance(checkpoint, list) else [checkpoint]
                code, printed = run_cli(args + ["--models-dir", models])
                self.assertEqual(code, 1, printed)
                lines = printed.splitlines()
                self.assertEqual(len(lines), 1, printed)
                self.assertTrue(lines[0].startswith(PREFIX), printed)
                self.assertIn(message, printed)
                self.assertNotIn("Traceback", printed)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])
                self.assertFalse(os.path.exists(self.marker), "the payload ran")

    def test_torchscript_runs_nothing_in_the_converter_process(self) -> None:
        """As the application runs it: a process of its own, its standard error the message."""
        marker = self.path("separate-process-marker")
        checkpoint = self.bytes_file("separate.pt", torchscript_bytes(marker))
        models = self.path("models-separate")
        done = subprocess.run(converter_command(checkpoint, "--models-dir", models), capture_output=True, text=True,
                              env=dict(os.environ, PYTHONWARNINGS="ignore"))
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.splitlines(), [f"{PREFIX}{checkpoint} is not a Whisper checkpoint (.pt file or "
                                                    "model-hub folder with config.json): it holds TorchScript code, "
                                                    "not only weights"])
        self.assertFalse(os.path.exists(marker))
        # The payload is real: TorchScript loading does run it.
        torch.jit.load(checkpoint)
        self.assertTrue(os.path.exists(marker))

    def test_code_pickled_beside_the_weights_stays_inert_data(self) -> None:
        """The publisher's checkpoints carry objects of its own classes beside the tensors;
        one that would run a command when fully unpickled converts, and runs nothing."""
        marker = self.path("beside-marker")
        segmentation = self.segmentation_with(torch.zeros(7))
        segmentation["pyannote.audio"]["payload"] = PicklePayload(marker)
        embedding = diarizer.training_checkpoint(diarizer.embedding_state(diarizer.SMALL))
        embedding["callbacks"] = {"ModelCheckpoint": PicklePayload(marker)}
        code, printed = run_cli(self.pipeline("beside", segmentation=segmentation, embedding=embedding)
                                + ["--models-dir", self.path("models-beside")])
        self.assertEqual(code, 0, printed)
        self.assertFalse(os.path.exists(marker), "the payload ran")
        # Full unpickling does run it.
        torch.load(os.path.join(self.path("beside"), "segmentation", "pytorch_model.bin"))
        self.assertTrue(os.path.exists(marker))

    def test_code_pickled_beside_lseend_weights_stays_inert_data(self) -> None:
        """An LS-EEND training checkpoint carries the trainer's objects beside the weights; one
        that would run a command when fully unpickled converts, and runs nothing."""
        marker = self.path("lseend-marker")
        checkpoint = lseend.training_checkpoint(lseend.state_dict(lseend.SMALL))
        checkpoint["callbacks"]["ModelCheckpoint"] = PicklePayload(marker)
        path = self.path("beside-lseend.ckpt")
        torch.save(checkpoint, path)
        code, printed = run_cli([path, "--kind", "lseend", "--variant", "ami", "--models-dir",
                                 self.path("models-beside-lseend")])
        self.assertEqual(code, 0, printed)
        self.assertFalse(os.path.exists(marker), "the payload ran")
        torch.load(path)
        self.assertTrue(os.path.exists(marker))

    def test_real_vocabulary_markers_are_kept(self) -> None:
        """A word start, byte-fallback pieces and the printable stand-ins of byte-level BPE."""
        pieces = parakeet.pieces(1024)
        pieces[1:5] = ["<0x0A>", "<0x1B>", "\u2581", "\u2581\u00e9t\u00e9"]
        path = self.nemo("markers.nemo", tokenizer=parakeet.sentencepiece_model(pieces))
        code, printed = run_cli([path, "--models-dir", self.path("models-markers")])
        self.assertEqual(code, 0, printed)
        with open(self.path("models-markers/parakeet-tdt-0.6b-v2/parakeet_vocab.json"), encoding="utf-8") as f:
            vocabulary = json.load(f)
        self.assertEqual([vocabulary[str(i)] for i in range(1, 5)], pieces[1:5])


class NemoMembers(unittest.TestCase):
    """Members of a .nemo archive larger than their kind ever is, refused on their header before
    they are unpacked and again as they unpack (a header need not tell the truth); weights that
    are not a zip, refused before torch reads them. None leaves anything in the models folder
    or in $TMPDIR."""

    shape = HostileCheckpoints.shape

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="nemo-members-")
        cls.config = parakeet.model_config(cls.shape)
        cls.weights = parakeet.state_dict(cls.shape, seed=4)
        cls.tokenizer = parakeet.sentencepiece_model(parakeet.pieces(1024))
        weights = io.BytesIO()
        torch.save(cls.weights, weights)
        cls.weights_bytes = weights.getvalue()

    def path(self, name: str) -> str:
        return os.path.join(self.root, name)

    def nemo(self, name: str, weights: Optional[bytes] = None) -> str:
        """A Parakeet archive whose weights member holds `weights` (the checkpoint's own by default)."""
        data = {"./model_config.yaml": yaml.safe_dump(self.config).encode(),
                "./model_weights.ckpt": self.weights_bytes if weights is None else weights,
                "./" + parakeet.TOKENIZER_MEMBER: self.tokenizer}
        return tar_with(self.path(name), [tarfile.TarInfo(n) for n in data], data)

    def claiming(self, name: str, size: int) -> str:
        """A gzip archive whose first member, the weights, claims `size` bytes over 8 KiB of zeros."""
        info = tarfile.TarInfo("./model_weights.ckpt")
        info.size = size
        with gzip.open(self.path(name), "wb") as f:
            f.write(info.tobuf(tarfile.PAX_FORMAT) + bytes(8192))
        return self.path(name)

    def legacy_weights(self) -> bytes:
        out = io.BytesIO()
        torch.save(self.weights, out, _use_new_zipfile_serialization=False)
        return out.getvalue()

    def tar_weights(self) -> bytes:
        out = io.BytesIO()
        with tarfile.open(fileobj=out, mode="w") as archive:
            tar_info = tarfile.TarInfo("storages")
            tar_info.size = 3
            archive.addfile(tar_info, io.BytesIO(b"abc"))
        return out.getvalue()

    def cases(self):
        """(name, archive, module constants patched for the case, extra bytes the weights unpack
        to beyond their header, how many bytes of the weights are read at most (None: all), what
        the refusal says). Small limits and blocks stand for the real ones."""
        weights = len(self.weights_bytes)
        not_zip = "model_weights.ckpt is not a zip-format torch.save file"
        block = {"_BLOCK_BYTES": 4096}
        return [
            ("weights whose gzip header claims 1 TiB", self.claiming("tebibyte.nemo", 1 << 40), {}, 0, 0,
             f"./model_weights.ckpt is {1 << 40} bytes, more than a checkpoint holds"),
            ("weights past the weights' limit", self.nemo("weights-limit.nemo"), {"MAX_WEIGHTS_BYTES": weights - 1},
             0, 0, f"./model_weights.ckpt is {weights} bytes, more than a checkpoint holds"),
            ("tokenizer past the tokenizer's limit", self.nemo("tokenizer-limit.nemo"),
             {"MAX_TOKENIZER_BYTES": len(self.tokenizer) - 1}, 0, 0,
             f"_tokenizer.model is {len(self.tokenizer)} bytes, more than a checkpoint holds"),
            ("weights that unpack past their header and the limit", self.nemo("lying-header.nemo"),
             {"MAX_WEIGHTS_BYTES": weights, **block}, 1 << 20, weights + 4096,
             f"./model_weights.ckpt unpacks to more than {weights} bytes, more than a checkpoint holds"),
            ("weights in torch's legacy format", self.nemo("legacy.nemo", self.legacy_weights()), block, 0, 4096,
             not_zip),
            ("weights that are a tar", self.nemo("tar-weights.nemo", self.tar_weights()), {}, 0, None, not_zip),
            ("weights of zeros", self.nemo("zero-weights.nemo", bytes(1 << 20)), block, 0, 4096, not_zip),
        ]

    def test_every_oversized_or_foreign_member_is_refused_in_one_line(self) -> None:
        real_extractfile = tarfile.TarFile.extractfile
        for name, path, constants, extra, read_at_most, message in self.cases():
            with self.subTest(name):
                weights_read: List[int] = []

                def extractfile(archive: tarfile.TarFile, member: tarfile.TarInfo):
                    source = real_extractfile(archive, member)
                    if os.path.basename(member.name) != nemo_archive.WEIGHTS_NAME:
                        return source
                    stream = io.BytesIO(source.read() + bytes(extra))
                    weights_read.append(0)

                    def read(size: int = -1) -> bytes:
                        block = io.BytesIO.read(stream, size)
                        weights_read[-1] += len(block)
                        return block

                    stream.read = read
                    return stream

                temporary = tempfile.mkdtemp(dir=self.root)
                models = self.path("models-" + name.replace(" ", "-"))
                with contextlib.ExitStack() as patches:
                    patches.enter_context(mock.patch.dict(os.environ, {"TMPDIR": temporary}))
                    patches.enter_context(mock.patch.object(tempfile, "tempdir", None))
                    patches.enter_context(mock.patch.object(tarfile.TarFile, "extractfile", extractfile))
                    for constant, value in constants.items():
                        patches.enter_context(mock.patch.object(nemo_archive, constant, value))
                    code, printed = run_cli([path, "--models-dir", models])
                    self.assertEqual(tempfile.gettempdir(), temporary)
                self.assertEqual(code, 1, printed)
                self.assertEqual(len(printed.splitlines()), 1, printed)
                self.assertIn(message, printed)
                if read_at_most is not None:
                    self.assertLessEqual(sum(weights_read), read_at_most)
                self.assertEqual(os.listdir(models) if os.path.isdir(models) else [], [])
                self.assertEqual(os.listdir(temporary), [])


class StoppedRuns(unittest.TestCase):
    """A run stopped with SIGTERM removes what it wrote; what a killed run leaves, the next
    start removes, while the staging of a run still going on in another process stays."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="stopped-runs-")
        cls.checkpoint = parakeet.write_checkpoint(os.path.join(cls.root, "v2.nemo"),
                                                   parakeet.Shape(layers=1, vocab_size=1024, d_model=64, heads=2, ff=256, channels=16), seed=6)

    def stopped_while_writing(self, models: str, sig: int) -> Tuple[int, int]:
        """Starts a conversion, waits until its staging folder holds the encoder (its
        progress line says so), sends `sig`; gives the exit status and the pid."""
        with subprocess.Popen(converter_command(self.checkpoint, "--models-dir", models, "--progress"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as process:
            for line in process.stdout:
                if line.strip() == "progress 0.80":
                    break
            staged = [e for e in os.listdir(models) if ".partial-" in e]
            self.assertEqual(len(staged), 1)
            process.send_signal(sig)
            process.stdout.read()
            return process.wait(), process.pid

    def test_sigterm_removes_the_staging_folder(self) -> None:
        models = os.path.join(self.root, "terminated")
        status, _ = self.stopped_while_writing(models, signal.SIGTERM)
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.assertEqual(os.listdir(models), [])

    def test_sigterm_while_unpacking_removes_the_scratch_file(self) -> None:
        models = os.path.join(self.root, "terminated-unpacking")
        seen: List[List[str]] = []

        def terminated_while_reading(scratch: str, *args, **kwargs):
            seen.append(os.listdir(models))
            os.kill(os.getpid(), signal.SIGTERM)
            raise AssertionError("SIGTERM did not stop the run")

        with mock.patch("model_convert.nemo.archive.load_data", side_effect=terminated_while_reading):
            code, _ = run_cli([self.checkpoint, "--models-dir", models])
        self.assertEqual(code, 128 + signal.SIGTERM)
        self.assertEqual(len(seen), 1)
        self.assertEqual([e.startswith(".model_weights.ckpt.partial-") for e in seen[0]], [True])
        self.assertEqual(os.listdir(models), [])
        self.assertIs(signal.getsignal(signal.SIGTERM), signal.SIG_DFL)

    def test_the_next_start_removes_what_a_killed_run_left(self) -> None:
        models = os.path.join(self.root, "killed")
        _, pid = self.stopped_while_writing(models, signal.SIGKILL)
        left = os.listdir(models)
        self.assertEqual(len(left), 1)
        self.assertTrue(left[0].startswith(f".parakeet-tdt-0.6b-v2.partial-{pid}-"))
        # Beside it, a scratch file of the killed run, leftovers of earlier converters, and the
        # staging of a conversion running in this process.
        open(os.path.join(models, f".model_weights.ckpt.partial-{pid}-abcdefgh"), "w").close()
        open(os.path.join(models, "weights-a1b2c3d4.ckpt"), "w").close()
        os.mkdir(os.path.join(models, ".parakeet-tdt-0.6b-v3.partial-ab12cd34"))
        running = f".parakeet-tdt-0.6b-v3.partial-{os.getpid()}-k1l2m3n4"
        os.mkdir(os.path.join(models, running))
        not_a_checkpoint = os.path.join(self.root, "notes.nemo")
        with open(not_a_checkpoint, "w") as f:
            f.write("notes")
        code, _ = run_cli([not_a_checkpoint, "--models-dir", models])
        self.assertEqual(code, 1)
        self.assertEqual(os.listdir(models), [running])


# The converter, held by a stop of its own the moment its first model is in the staging folder,
# so that the test signals a run whose set is half-written, whatever the machine's speed. It
# stops once: a family that writes its models from several threads may write another before
# the termination reaches the thread that handles it, and a second stop would hold it forever.
HELD_AFTER_THE_FIRST_MODEL = """
import os, signal, sys, threading
from model_convert import folder
written = folder.write_model
first = threading.Lock()

def write_model(*args, **kwargs):
    written(*args, **kwargs)
    if first.acquire(blocking=False):
        os.kill(os.getpid(), signal.SIGSTOP)

folder.write_model = write_model
from model_convert.cli import main
sys.exit(main(sys.argv[1:]))
"""


def fetched_silero() -> str:
    fetch = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "fetch-vad-model.sh")
    return subprocess.run(["bash", fetch], check=True, capture_output=True, text=True).stdout.strip()


class KilledRuns(unittest.TestCase):
    """Every family's conversion, stopped with SIGTERM while its set is half-written, removes
    what it wrote; killed there, it leaves a staging folder the next start removes. Either
    way no set appears in the models folder."""

    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="killed-runs-")

    def path(self, name: str) -> str:
        return os.path.join(self.root, name)

    def families(self):
        """(family, the arguments converting its synthetic checkpoint)."""
        ctc_shape = synthetic_ctc.shape_110m(layers=1)
        return [
            ("Canary", [synthetic_canary.write_checkpoint(self.path("canary.nemo"))]),
            ("CTC", [synthetic_ctc.write(self.path("ctc.nemo"), synthetic_ctc.hybrid_state_dict(ctc_shape), ctc_shape),
                     "--ctc", "--encoder", "float32"]),
            ("Whisper", [whisper.write_hub(self.path("whisper"), HostileCheckpoints.dims,
                                           whisper.state_dict(HostileCheckpoints.dims, seed=5))]),
            ("Silero", [fetched_silero()]),
            ("offline diarizer", [diarizer.write_pipeline(self.path("diarizer")), "--kind", "diarizer"]),
            ("CAM++", [synthetic_campplus.write_checkpoint(self.path("campplus.bin")), "--kind", "campplus"]),
            ("LS-EEND", [lseend.write_checkpoint(self.path("lseend.ckpt")), "--kind", "lseend", "--variant", "ami"]),
            *[(kind, [funasr.write_family(kind, self.path(kind)), "--kind", kind])
              for kind in ("fsmn-vad", "paraformer", "sensevoice")],
            ("StyleTTS2", [synthetic_tts.write_styletts2(self.path("styletts2")), "--kind", "styletts2"]),
            ("Supertonic", [synthetic_supertonic.write_release(self.path("supertonic")), "--kind", "supertonic"]),
            ("LuxTTS", [synthetic_luxtts.write_snapshot(self.path("luxtts")), "--kind", "luxtts"]),
            ("NeuTTS", [synthetic_neutts.write_backbone(self.path("neutts")), "--kind", "neutts"]),
            ("NeuCodec", [synthetic_neutts.write_codec(self.path("neucodec")), "--kind", "neucodec"]),
        ]

    @contextlib.contextmanager
    def held(self, args: List[str], models: str):
        """The conversion, stopped by itself with its first model staged; killed if the block
        leaves it stopped."""
        with subprocess.Popen([sys.executable, "-c", HELD_AFTER_THE_FIRST_MODEL, *args, "--models-dir", models],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) as process:
            try:
                _, status = os.waitpid(process.pid, os.WUNTRACED)
                if not os.WIFSTOPPED(status):
                    process.returncode = os.waitstatus_to_exitcode(status)
                    self.fail(f"the conversion ended before its first model was staged: {process.stderr.read()}")
                yield process
            finally:
                if process.returncode is None:
                    process.kill()

    @staticmethod
    def staged(models: str) -> List[str]:
        """The pids in the names of the staging folders below `models`."""
        return [name.split(".partial-")[1].split("-")[0] for _, folders, _ in os.walk(models) for name in folders
                if ".partial-" in name]

    @staticmethod
    def left(models: str) -> List[str]:
        """Everything below `models` but folders holding nothing."""
        return sorted(os.path.relpath(os.path.join(folder, name), models)
                      for folder, folders, files in os.walk(models) for name in files + folders
                      if name in files or os.listdir(os.path.join(folder, name)))

    def test_a_stopped_or_killed_run_leaves_no_set_of_any_family(self) -> None:
        for family, args in self.families():
            with self.subTest(family, stop="SIGTERM"):
                models = self.path("terminated-" + family.replace(" ", "-"))
                with self.held(args, models) as process:
                    self.assertEqual(self.staged(models), [str(process.pid)])
                    process.send_signal(signal.SIGTERM)
                    process.send_signal(signal.SIGCONT)
                    self.assertEqual(process.wait(), 128 + signal.SIGTERM, process.stderr.read())
                self.assertEqual(self.left(models), [])
            with self.subTest(family, stop="SIGKILL"):
                models = self.path("killed-" + family.replace(" ", "-"))
                with self.held(args, models) as process:
                    process.kill()
                    process.wait()
                self.assertEqual(self.staged(models), [str(process.pid)])
                # The next start, even one refusing what it is given, removes it.
                code, printed = run_cli([self.path("missing-" + os.path.basename(args[0])), *args[1:],
                                         "--models-dir", models])
                self.assertEqual(code, 1, printed)
                self.assertEqual(self.left(models), [])


class DurableSets(unittest.TestCase):
    """Every file and folder of a set reaches the disk before the rename that publishes it,
    and the models folder holding the new name after it."""

    def test_set_is_synced_before_and_after_the_rename(self) -> None:
        root = tempfile.mkdtemp(prefix="durable-sets-")
        self.addCleanup(shutil.rmtree, root, True)
        checkpoint = whisper.write_hub(os.path.join(root, "hub"), HostileCheckpoints.dims,
                                       whisper.state_dict(HostileCheckpoints.dims, seed=7))
        models = os.path.join(root, "models")
        events: List[Tuple[str, str]] = []
        real_fsync, real_rename = os.fsync, os.rename

        def fsync(fd: int) -> None:
            events.append(("sync", os.readlink(f"/proc/self/fd/{fd}")))
            real_fsync(fd)

        def rename(source: str, destination: str) -> None:
            events.append(("rename", source))
            real_rename(source, destination)

        with mock.patch("model_convert.folder.os.fsync", side_effect=fsync), \
                mock.patch("model_convert.folder.os.rename", side_effect=rename):
            code, printed = run_cli([checkpoint, "--models-dir", models])
        self.assertEqual(code, 0, printed)
        renames = [i for i, (kind, _) in enumerate(events) if kind == "rename"]
        self.assertEqual(len(renames), 1)
        staging = events[renames[0]][1]
        synced_before = {path for kind, path in events[:renames[0]] if kind == "sync"}
        published = os.path.join(models, "openai_whisper-tiny")
        expected = {staging}
        for folder, folders, files in os.walk(published):
            relative = os.path.relpath(folder, published)
            expected.update(os.path.normpath(os.path.join(staging, relative, name)) for name in folders + files)
        self.assertEqual(synced_before, expected)
        self.assertEqual(events[renames[0] + 1:], [("sync", os.path.realpath(models))])


if __name__ == "__main__":
    unittest.main()
