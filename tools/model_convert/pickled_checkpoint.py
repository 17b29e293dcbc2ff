"""Reading a torch.save file whose pickle holds objects of its publisher's own classes beside the
tensors (a training framework's checkpoint: versions, task descriptions, enums). Its publisher
loads it with full pickle, which imports and calls whatever the file names; torch.load with
weights_only refuses it altogether. Here the pickle is read by the converter's one checked
unpickler, which hands out the real object only for what rebuilds tensors and plain containers,
and an inert placeholder for every other name: a placeholder takes any arguments and state and
keeps them as data, and no code of the file's choosing runs."""
from __future__ import annotations

from typing import Any, Dict, Tuple

import torch

from model_convert.errors import NotACheckpoint
from model_convert.torch_file import read_torch_zip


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


def load_checkpoint(path: str, display_path: str, kind: str, what: str = "it") -> Any:
    """The object the file holds, tensors on the CPU and every other object a Placeholder.
    Refuses as read_torch_zip does, with NotACheckpoint naming `display_path`."""
    return read_torch_zip(path, display_path, kind, what, placeholder_class)


def state_dict(checkpoint: Any, key: str, display_path: str, kind: str) -> Dict[str, torch.Tensor]:
    """checkpoint[key] when it maps names to tensors only; NotACheckpoint otherwise."""
    tensors = checkpoint.get(key) if isinstance(checkpoint, dict) else None
    if not isinstance(tensors, dict) or isinstance(tensors, Placeholder):
        raise NotACheckpoint(display_path, f"it holds no '{key}' of tensors", kind)
    for name, value in tensors.items():
        if not isinstance(name, str) or not isinstance(value, torch.Tensor):
            raise NotACheckpoint(display_path, f"'{key}' holds {name!r}, which is not a tensor", kind)
    return dict(tensors)
