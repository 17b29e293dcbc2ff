"""Reading a torch.save file as data only, the one way every converter reads one. torch.load
hands a zip laid out as TorchScript (one with a constants.pkl record) to torch.jit.load, and
loading TorchScript runs the code inside it; such a file is refused here before torch sees it,
with the same zip reader torch uses. The pickle is read by our own unpickler, which checks every
storage and tensor against the bytes of the file before a tensor is made (checked_unpickler)."""
from __future__ import annotations

import pickle
from typing import Any, BinaryIO, Callable

import torch

from model_convert.checked_unpickler import unpickle_checked
from model_convert.errors import NotACheckpoint
from model_convert.regular_file import open_regular_file

# What a zip-format torch.save file starts with. torch.load takes any other file for its
# legacy format, whose reader goes its own way (and leaves a folder in the temporary
# directory): none of the checkpoints converted here is in it.
ZIP_MAGIC = b"PK\x03\x04"
_TORCHSCRIPT_RECORD = "constants.pkl"


def refuse_other_format(head: bytes, display_path: str, kind: str, what: str) -> None:
    """Raises NotACheckpoint unless `head`, the first bytes of a file, start a zip."""
    if head[:len(ZIP_MAGIC)] != ZIP_MAGIC:
        raise NotACheckpoint(display_path, f"{what} is not a zip-format torch.save file", kind)


def refuse_torchscript(f: BinaryIO, display_path: str, kind: str, what: str) -> None:
    """Raises NotACheckpoint when the open file is a TorchScript zip; leaves it at its start."""
    if f.read(len(ZIP_MAGIC)) == ZIP_MAGIC:
        f.seek(0)
        if _TORCHSCRIPT_RECORD in torch._C.PyTorchFileReader(f).get_all_records():
            raise NotACheckpoint(display_path, f"{what} holds TorchScript code, not only weights", kind)
    f.seek(0)


def read_torch_zip(path: str, display_path: str, kind: str, what: str,
                   unknown_global: Callable[[str, str], Any]) -> Any:
    """The object the zip-format torch.save file at `path` holds, tensors on the CPU; a global
    the pickle names beyond those of tensors and plain containers is `unknown_global`'s answer.
    Refuses with NotACheckpoint naming `display_path` (and `what` inside it): another format,
    TorchScript, storages and tensors the file's records do not hold, anything torch cannot read."""

    def refuse(reason: str):
        raise NotACheckpoint(display_path, reason, kind)

    try:
        with open_regular_file(path) as f:
            refuse_other_format(f.read(len(ZIP_MAGIC)), display_path, kind, what)
            f.seek(0)
            refuse_torchscript(f, display_path, kind, what)
            return unpickle_checked(torch._C.PyTorchFileReader(f), unknown_global, what, refuse)
    except NotACheckpoint:
        raise
    except OSError as failure:
        raise NotACheckpoint(display_path, f"cannot read {what} ({failure.strerror or failure})", kind) from None
    except Exception as failure:  # torch raises a range of types for foreign or damaged files
        raise NotACheckpoint(display_path, f"torch cannot read {what} ({type(failure).__name__})", kind) from None


def _refuse_global(module: str, name: str) -> Any:
    raise pickle.UnpicklingError(f"{module}.{name} is not part of a tensor checkpoint")


def load_data(path: str, display_path: str, kind: str, what: str = "it") -> Any:
    """The object a torch.save file holds, with tensors on the CPU. Refuses as read_torch_zip
    does, and a pickle that asks for anything but tensors and plain containers."""
    return read_torch_zip(path, display_path, kind, what, _refuse_global)
