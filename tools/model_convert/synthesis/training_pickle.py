"""Reading a torch.save training checkpoint as data. A training checkpoint holds more than
tensors (loss values, epoch counters, optimizer settings) and may hold objects of the
training code; torch.load with weights_only refuses such files (this PyTorch even refuses
a float), and a plain torch.load would run whatever the pickle names. This reader rebuilds
tensors and plain containers only: every other class or function the pickle names becomes an
inert placeholder that is never called, so nothing in the file runs. TorchScript archives
are refused, as torch_file does."""
from __future__ import annotations

import collections
import io
import pickle
from typing import Any, Dict

import torch

from model_convert.errors import NotACheckpoint

_ZIP_MAGIC = b"PK\x03\x04"
_TORCHSCRIPT_RECORD = "constants.pkl"
_STORAGE_TYPES = {
    "FloatStorage": torch.float32, "DoubleStorage": torch.float64, "HalfStorage": torch.float16,
    "BFloat16Storage": torch.bfloat16, "LongStorage": torch.int64, "IntStorage": torch.int32,
    "ShortStorage": torch.int16, "CharStorage": torch.int8, "ByteStorage": torch.uint8, "BoolStorage": torch.bool,
}


class Inert:
    """Whatever the pickle names that is not a tensor or a plain container: it keeps the
    arguments and state it is given and does nothing with them."""

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        self.args = args
        self.kwargs = kwargs

    def __setstate__(self, state: Any) -> None:
        self.state = state

    def __call__(self, *args: Any, **kwargs: Any) -> "Inert":
        return Inert(*args, **kwargs)


def _inert_type(module: str, name: str) -> type:
    return type(name, (Inert,), {"origin": f"{module}.{name}"})


class _StorageType:
    def __init__(self, dtype: torch.dtype) -> None:
        self.dtype = dtype


def _rebuild_tensor(storage: Any, offset: Any, size: Any, stride: Any, *_: Any) -> torch.Tensor:
    """The tensor a record describes, refused unless it lies within its storage."""
    if not isinstance(storage, torch.Tensor) or not isinstance(offset, int) or offset < 0 or \
            not isinstance(size, (tuple, list)) or not isinstance(stride, (tuple, list)) or len(size) != len(stride) or \
            not all(isinstance(v, int) and v >= 0 for v in (*size, *stride)):
        raise ValueError("a tensor record that is not one")
    if 0 in size:
        return torch.zeros(tuple(size), dtype=storage.dtype)
    last = offset + sum((n - 1) * step for n, step in zip(size, stride))
    if last >= storage.numel():
        raise ValueError("a tensor record beyond its storage")
    return storage.as_strided(tuple(size), tuple(stride), offset).clone()


def _rebuild_parameter(data: Any, *_: Any) -> Any:
    return data


class _Reader(pickle.Unpickler):
    def __init__(self, data: bytes, archive: Any) -> None:
        super().__init__(io.BytesIO(data))
        self.archive = archive
        self.storages: Dict[str, torch.Tensor] = {}

    def find_class(self, module: str, name: str) -> Any:
        if (module, name) == ("collections", "OrderedDict"):
            return collections.OrderedDict
        if module == "torch._utils" and name == "_rebuild_tensor_v2":
            return _rebuild_tensor
        if module == "torch._utils" and name == "_rebuild_parameter":
            return _rebuild_parameter
        if module == "torch" and name in _STORAGE_TYPES:
            return _StorageType(_STORAGE_TYPES[name])
        return _inert_type(module, name)

    def persistent_load(self, saved: Any) -> torch.Tensor:
        """A storage record as a flat tensor of its element type."""
        if not isinstance(saved, tuple) or len(saved) != 5 or saved[0] not in ("storage", b"storage"):
            raise ValueError("a persistent record that is not a storage")
        _, kind, key, _location, count = saved
        if not isinstance(kind, _StorageType) or not isinstance(key, str) or not isinstance(count, int) or count < 0:
            raise ValueError("a storage record of an unknown kind")
        if key not in self.storages:
            record = self.archive.get_storage_from_record(f"data/{key}", count, kind.dtype)
            # A record shorter than its count is refused here: the storage cannot grow.
            self.storages[key] = torch.empty(0, dtype=kind.dtype).set_(record.storage(), 0, (count,), (1,))
        return self.storages[key]


def load_training_checkpoint(path: str, kind: str) -> Any:
    """The object the file holds, tensors on the CPU and everything else inert. Refuses with
    NotACheckpoint: a file that is not a torch.save zip, TorchScript, and any damage."""
    try:
        with open(path, "rb") as f:
            if f.read(len(_ZIP_MAGIC)) != _ZIP_MAGIC:
                raise NotACheckpoint(path, "it is not a torch.save archive", kind)
            f.seek(0)
            archive = torch._C.PyTorchFileReader(f)
            if _TORCHSCRIPT_RECORD in archive.get_all_records():
                raise NotACheckpoint(path, "it holds TorchScript code, not only weights", kind)
            return _Reader(archive.get_record("data.pkl"), archive).load()
    except NotACheckpoint:
        raise
    except OSError as failure:
        raise NotACheckpoint(path, f"cannot read it ({failure.strerror or failure})", kind) from None
    except Exception as failure:  # torch and pickle raise a range of types for damaged files
        raise NotACheckpoint(path, f"it cannot be read as a checkpoint ({type(failure).__name__})", kind) from None
