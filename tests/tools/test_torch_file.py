"""The one reader of torch.save files against zips whose pickle describes storages and tensors
that their records do not hold: each is refused in one line naming the file and the record,
through both ways in (tensors only, and tensors beside a publisher's objects), before any
tensor is made. And the layouts torch.save really writes read back as torch reads them."""
from __future__ import annotations

import collections
import io
import os
import pickle
import shutil
import tempfile
import unittest
from typing import Any, Dict, List, Optional, Tuple
from unittest import mock

import torch

from class_folder import class_folder
from model_convert.errors import NotACheckpoint
from model_convert.pickled_checkpoint import load_checkpoint
from model_convert.torch_file import load_data

KIND = "a test checkpoint"
READERS = (("tensors only", load_data), ("tensors beside other objects", load_checkpoint))


class Storage:
    """Pickled as torch.save pickles a storage: a persistent id claiming `numel` elements."""

    def __init__(self, key: str, numel: int, storage_type: Any = torch.FloatStorage) -> None:
        self.key, self.numel, self.storage_type = key, numel, storage_type


class Tensor:
    """Pickled as torch.save pickles a tensor over `storage`, with any geometry; `state` adds
    a BUILD, as a tensor's legacy __setstate__ takes it."""

    def __init__(self, storage: Any, offset: Any, size: Any, stride: Any, state: Optional[tuple] = None) -> None:
        self.args = (storage, offset, size, stride, False, collections.OrderedDict())
        self.state = state

    def __reduce__(self):
        if self.state is None:
            return torch._utils._rebuild_tensor_v2, self.args
        return torch._utils._rebuild_tensor_v2, self.args, self.state


class Pickler(pickle.Pickler):
    def persistent_id(self, obj: Any) -> Optional[tuple]:
        if isinstance(obj, Storage):
            return "storage", obj.storage_type, obj.key, "cpu", obj.numel
        return None


def write_zip(path: str, content: Any, records: Dict[str, bytes]) -> str:
    """A zip laid out as torch.save lays it out, with `content` pickled as its data.pkl."""
    pickled = io.BytesIO()
    Pickler(pickled, protocol=2).dump(content)
    writer = torch._C.PyTorchFileWriter(path)
    writer.write_record("data.pkl", pickled.getvalue(), len(pickled.getvalue()))
    for key, data in records.items():
        writer.write_record(f"data/{key}", data, len(data))
    writer.write_end_of_file()
    del writer
    return path


class ForgedZips(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.root = class_folder(cls, prefix="forged-torch-zips-")

    def forged(self, name: str, tensor: Any, numel: int = 16, record_bytes: int = 64) -> str:
        """A file of two tensors, a sound one first, then `tensor` over the storage data/1
        claiming `numel` float32 elements whose record holds `record_bytes`."""
        good = Storage("0", 4)
        content = collections.OrderedDict(good=Tensor(good, 0, (4,), (1,)), bad=tensor(Storage("1", numel)))
        return write_zip(os.path.join(self.root, name + ".pt"), content,
                         {"0": bytes(16), "1": bytes(record_bytes)})

    def cases(self) -> List[Tuple[str, str, str]]:
        """(name, file, what the refusal says)."""
        huge = 10 ** 12
        return [
            ("record shorter than its storage claims",
             self.forged("short-record", lambda s: Tensor(s, 0, (256,), (1,)), numel=256, record_bytes=16),
             "claims 1024 bytes for the record data/1 (256 float32 elements), which holds only 16"),
            ("offset and extent past the storage", self.forged("past-end", lambda s: Tensor(s, 8, (16,), (1,))),
             "over the record data/1 (16 float32 elements) that reaches past its end (size [16], stride [1], "
             "offset 8)"),
            ("strides past the storage", self.forged("strides", lambda s: Tensor(s, 0, (4, 4), (4, 8))),
             "that reaches past its end"),
            ("stride past the storage in a dimension of one", self.forged(
                "unit-dimension", lambda s: Tensor(s, 0, (2, 2), (1, 1 << 40))), "that reaches past its end"),
            ("negative stride", self.forged("negative-stride", lambda s: Tensor(s, 3, (4,), (-1,))),
             "over the record data/1 (16 float32 elements) with a negative value (size [4], stride [-1], offset 3)"),
            ("negative size", self.forged("negative-size", lambda s: Tensor(s, 0, (-4, 2), (2, 1))),
             "with a negative value"),
            ("negative offset", self.forged("negative-offset", lambda s: Tensor(s, -8, (4,), (1,))),
             "with a negative value"),
            ("stride 0 with 10^12 elements", self.forged("stride-zero", lambda s: Tensor(s, 0, (huge,), (0,))),
             f"lays a tensor of {huge} elements over the record data/1"),
            ("size product past 64 bits", self.forged("product", lambda s: Tensor(s, 0, (1 << 32, 1 << 32), (0, 0))),
             f"lays a tensor of {1 << 64} elements over the record data/1"),
            ("stride past 64 bits", self.forged("wide-stride", lambda s: Tensor(s, 0, (2,), (1 << 64,))),
             "without whole-number sizes, strides and offset"),
            ("sizes and strides of different lengths", self.forged("ragged", lambda s: Tensor(s, 0, (2, 2), (1,))),
             "without whole-number sizes, strides and offset"),
            ("tensor laid over its storage again by its state", self.forged(
                "set-state", lambda s: Tensor(s, 0, (4,), (1,), state=(s, 0, (1 << 20,), (1,)))),
             "sets the state of a tensor or storage"),
            ("tensor over what is no storage", self.forged("no-storage", lambda s: Tensor((s.key,), 0, (1,), (1,))),
             "lays a tensor over something that is not one of its storages"),
            ("storage of no storage type", self.forged("no-type", lambda s: Tensor(Storage("1", 16, "x"), 0, (1,), (1,))),
             "gives the storage 1 the type 'x'"),
        ]

    def test_every_forged_zip_is_refused_in_one_line_before_any_tensor_is_made(self) -> None:
        for name, path, message in self.cases():
            for reader_name, read in READERS:
                with self.subTest(name, reader=reader_name), \
                        mock.patch("torch._utils._rebuild_tensor_v2", side_effect=AssertionError) as rebuild:
                    with self.assertRaises(NotACheckpoint) as refusal:
                        read(path, path, KIND)
                    printed = str(refusal.exception)
                    self.assertEqual(len(printed.splitlines()), 1, printed)
                    self.assertTrue(printed.startswith(f"{path} is not {KIND}: it "), printed)
                    self.assertIn(message, printed)
                    rebuild.assert_not_called()

    def test_the_sound_tensor_of_a_forged_file_reads(self) -> None:
        """The fixture is sound but for the tensor each case forges."""
        path = self.forged("sound", lambda s: Tensor(s, 4, (3, 4), (4, 1)))
        for _, read in READERS:
            content = read(path, path, KIND)
            self.assertEqual(content["good"].tolist(), [0.0] * 4)
            self.assertEqual(content["bad"].shape, (3, 4))


class RealLayouts(unittest.TestCase):
    """What torch.save writes reads back as torch.load reads it: shared storages, views at an
    offset, transposed and expanded views, parameters, empty tensors, every stored type, the
    state dict's metadata."""

    def test_both_readers_read_what_torch_reads(self) -> None:
        root = tempfile.mkdtemp(prefix="real-torch-layouts-")
        self.addCleanup(shutil.rmtree, root, True)
        base = torch.arange(24, dtype=torch.float32).reshape(4, 6)
        state = collections.OrderedDict(
            base=base, rows=base[1:3], transposed=base.t(), column=base[:, 2],
            position_ids=torch.arange(8).expand((1, -1)), parameter=torch.nn.Parameter(torch.ones(3)),
            empty=torch.zeros(0, 5), scalar=torch.tensor(500, dtype=torch.int64),
            half=torch.linspace(0, 1, 5).half(), bfloat=torch.linspace(0, 1, 5).bfloat16(),
            flags=torch.tensor([True, False]), bytes=torch.arange(4, dtype=torch.uint8))
        state._metadata = collections.OrderedDict({"": {"version": 1}})
        path = os.path.join(root, "real.pt")
        torch.save({"state_dict": state, "epoch": 3, "names": ["a", "b"]}, path)
        expected = torch.load(path, weights_only=True)
        for reader_name, read in READERS:
            with self.subTest(reader=reader_name):
                got = read(path, path, KIND)
                self.assertEqual((got["epoch"], got["names"]), (3, ["a", "b"]))
                self.assertEqual(got["state_dict"]._metadata, state._metadata)
                for key, tensor in expected["state_dict"].items():
                    loaded = got["state_dict"][key]
                    self.assertEqual((loaded.dtype, loaded.shape, loaded.stride(), loaded.storage_offset()),
                                     (tensor.dtype, tensor.shape, tensor.stride(), tensor.storage_offset()), key)
                    self.assertTrue(torch.equal(loaded, tensor), key)
                self.assertIsInstance(got["state_dict"]["parameter"], torch.nn.Parameter)
                views = got["state_dict"]
                self.assertEqual(views["rows"].storage().data_ptr(), views["base"].storage().data_ptr())
                views["base"][1, 0] = -1.0
                self.assertEqual(views["rows"][0, 0].item(), -1.0)


if __name__ == "__main__":
    unittest.main()
