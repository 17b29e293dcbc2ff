"""Reading a torch.save file as data only. torch.load with weights_only restricts the pickle,
but it hands a zip laid out as TorchScript (one with a constants.pkl record) to torch.jit.load
before that restriction applies, and loading TorchScript runs the code inside it. Such a file
is refused here before torch sees it, with the same zip reader torch uses."""
from __future__ import annotations

from typing import Any, BinaryIO

import torch

from model_convert.errors import NotACheckpoint

# What torch.load checks for at the start of a file before it reads it as a zip.
ZIP_MAGIC = b"PK\x03\x04"
_TORCHSCRIPT_RECORD = "constants.pkl"


def refuse_torchscript(f: BinaryIO, display_path: str, kind: str, what: str) -> None:
    """Raises NotACheckpoint when the open file is a TorchScript zip; leaves it at its start."""
    if f.read(len(ZIP_MAGIC)) == ZIP_MAGIC:
        f.seek(0)
        if _TORCHSCRIPT_RECORD in torch._C.PyTorchFileReader(f).get_all_records():
            raise NotACheckpoint(display_path, f"{what} holds TorchScript code, not only weights", kind)
    f.seek(0)


def load_data(path: str, display_path: str, kind: str, what: str = "it") -> Any:
    """The object a torch.save file holds, with tensors on the CPU. Refuses with
    NotACheckpoint naming `display_path` (and `what` inside it): TorchScript, a pickle that
    asks for anything but tensors and plain containers, and anything torch cannot read."""
    try:
        with open(path, "rb") as f:
            refuse_torchscript(f, display_path, kind, what)
            return torch.load(f, map_location="cpu", weights_only=True)
    except NotACheckpoint:
        raise
    except OSError as failure:
        raise NotACheckpoint(display_path, f"cannot read {what} ({failure.strerror or failure})", kind) from None
    except Exception as failure:  # torch raises a range of types for foreign or damaged files
        raise NotACheckpoint(display_path, f"torch cannot read {what} ({type(failure).__name__})", kind) from None
