"""A checkpoint's tensors by name, each made when it is taken and not kept. A converter copies
every tensor into the network it rebuilds; were the checkpoint's tensors held as well, the
weights would be in memory twice (a 1B-parameter model's 4 GB, twice, does not fit an 8 GB
machine)."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Callable, Dict, Iterator, List, Mapping, MutableMapping, Optional, Sequence, Union

import torch


@dataclass(frozen=True)
class Deferred:
    """A tensor not made yet: its shape, and how to make it (afresh each time)."""
    shape: Sequence[int]
    make: Callable[[], torch.Tensor]

    def then(self, change: Callable[[torch.Tensor], torch.Tensor]) -> "Deferred":
        return Deferred(self.shape, lambda: change(self.make()))


Entry = Union[torch.Tensor, Deferred]


class LazyTensors(MutableMapping[str, torch.Tensor]):
    """Tensors by name, some held, some Deferred until taken. A tensor set under a name is held."""

    def __init__(self, entries: Optional[Mapping[str, Entry]] = None) -> None:
        self._entries: Dict[str, Entry] = dict(LazyTensors.entries_of(entries)) if entries is not None else {}

    @staticmethod
    def entries_of(tensors: Mapping[str, object]) -> Dict[str, object]:
        """What `tensors` holds, without making a deferred tensor."""
        return dict(tensors._entries) if isinstance(tensors, LazyTensors) else dict(tensors)

    def __getitem__(self, name: str) -> torch.Tensor:
        entry = self._entries[name]
        return entry.make() if isinstance(entry, Deferred) else entry

    def __setitem__(self, name: str, tensor: torch.Tensor) -> None:
        self._entries[name] = tensor

    def __delitem__(self, name: str) -> None:
        del self._entries[name]

    def __contains__(self, name: object) -> bool:
        return name in self._entries

    def __iter__(self) -> Iterator[str]:
        return iter(self._entries)

    def __len__(self) -> int:
        return len(self._entries)

    def shape(self, name: str) -> List[int]:
        """The shape of the tensor `name`, without making it."""
        entry = self._entries[name]
        return list(entry.shape)

    def mapped(self, change: Callable[[torch.Tensor], torch.Tensor],
               rename: Callable[[str], str] = lambda name: name) -> "LazyTensors":
        """Each tensor as `change` makes it when taken, under the name `rename` gives. `change`
        must keep the shape."""
        return LazyTensors({rename(name): _deferred(entry).then(change) for name, entry in self._entries.items()})


def floated(tensor: torch.Tensor) -> torch.Tensor:
    """A floating-point tensor in float32; any other as it is."""
    return tensor.float() if tensor.is_floating_point() else tensor


def _deferred(entry: Entry) -> Deferred:
    return entry if isinstance(entry, Deferred) else Deferred(entry.shape, lambda: entry)
