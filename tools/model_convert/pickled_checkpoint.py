"""Reading a torch.save file whose pickle holds objects of its publisher's own classes beside the
tensors (a training framework's checkpoint: versions, task descriptions, enums). Its publisher
loads it with full pickle, which imports and calls whatever the file names; torch.load with
weights_only refuses it altogether. Here the pickle is read by an unpickler that hands out the
real object only for what rebuilds tensors and plain containers, and an inert placeholder for
every other name: a placeholder takes any arguments and state and keeps them as data, and no
code of the file's choosing runs."""
from __future__ import annotations

import collections
import pickle
from typing import Any, Dict, Tuple

import torch

from model_convert.errors import NotACheckpoint
from model_convert.torch_file import ZIP_MAGIC, refuse_torchscript

# Everything the pickle of a state dict asks for. Storage classes are answered by torch's own
# wrapper before they reach this unpickler.
_ALLOWED = {
    ("collections", "OrderedDict"): collections.OrderedDict,
    ("torch._utils", "_rebuild_tensor_v2"): torch._utils._rebuild_tensor_v2,
    ("torch._utils", "_rebuild_parameter"): torch._utils._rebuild_parameter,
    ("torch", "Size"): torch.Size,
    ("torch", "device"): torch.device,
}
_ALLOWED.update({("torch", name): getattr(torch, name) for name in
                 ("float16", "float32", "float64", "bfloat16", "int8", "int16", "int32", "int64", "uint8", "bool")})


class Placeholder(dict):
    """What an unknown global becomes. A dict, so that the items a pickle sets on a mapping of
    a foreign class stay readable; the arguments, state and list items it receives are kept
    as data. It has no behaviour beyond storing them."""
    global_name = ""

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__()
        self.arguments: Tuple[Any, ...] = args
        self.keywords: Dict[str, Any] = kwargs
        self.state: Any = None
        self.items_appended: list = []

    def __setstate__(self, state: Any) -> None:
        self.state = state

    def append(self, item: Any) -> None:
        self.items_appended.append(item)

    def extend(self, items: Any) -> None:
        self.items_appended.extend(items)

    def __repr__(self) -> str:
        return f"<placeholder for {self.global_name}>"


_PLACEHOLDERS: Dict[Tuple[str, str], type] = {}


def placeholder_class(module: str, name: str) -> type:
    """One placeholder class per global name, so that placeholders of different classes differ."""
    key = (module, name)
    if key not in _PLACEHOLDERS:
        _PLACEHOLDERS[key] = type(f"Placeholder_{name}", (Placeholder,),
                                  {"global_name": f"{module}.{name}", "__module__": __name__})
    return _PLACEHOLDERS[key]


class RestrictedUnpickler(pickle.Unpickler):
    def find_class(self, module: str, name: str) -> Any:
        allowed = _ALLOWED.get((module, name))
        return allowed if allowed is not None else placeholder_class(module, name)


class _RestrictedPickleModule:
    """The pickle module torch's zip reader subclasses the Unpickler of (adding the storage
    records of the file). torch.load itself is not used: some releases replace the pickle
    module it is given by the full one."""
    Unpickler = RestrictedUnpickler


def load_checkpoint(path: str, display_path: str, kind: str, what: str = "it") -> Any:
    """The object the file holds, tensors on the CPU and every other object a Placeholder.
    Refuses TorchScript and unreadable files with NotACheckpoint naming `display_path`."""
    try:
        with open(path, "rb") as f:
            if f.read(len(ZIP_MAGIC)) != ZIP_MAGIC:
                raise NotACheckpoint(display_path, f"{what} is not a zip-format torch.save file", kind)
            f.seek(0)
            refuse_torchscript(f, display_path, kind, what)
            reader = torch._C.PyTorchFileReader(f)
            return torch.serialization._load(reader, "cpu", _RestrictedPickleModule, encoding="utf-8")
    except NotACheckpoint:
        raise
    except OSError as failure:
        raise NotACheckpoint(display_path, f"cannot read {what} ({failure.strerror or failure})", kind) from None
    except Exception as failure:  # a damaged file or a pickle that does not rebuild its tensors
        raise NotACheckpoint(display_path, f"torch cannot read {what} ({type(failure).__name__})", kind) from None


def state_dict(checkpoint: Any, key: str, display_path: str, kind: str) -> Dict[str, torch.Tensor]:
    """checkpoint[key] when it maps names to tensors only; NotACheckpoint otherwise."""
    tensors = checkpoint.get(key) if isinstance(checkpoint, dict) else None
    if not isinstance(tensors, dict) or isinstance(tensors, Placeholder):
        raise NotACheckpoint(display_path, f"it holds no '{key}' of tensors", kind)
    for name, value in tensors.items():
        if not isinstance(name, str) or not isinstance(value, torch.Tensor):
            raise NotACheckpoint(display_path, f"'{key}' holds {name!r}, which is not a tensor", kind)
    return dict(tensors)
