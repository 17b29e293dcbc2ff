"""Rebuilding the tensors of a torch.save zip with every storage and view checked against the
bytes the file holds. torch sizes a storage by the element count its pickle claims, over a
record that may hold fewer bytes, and lays a tensor over it with whatever offset, sizes and
strides the pickle gives: either reads past the record into the process's memory. Here the
pickle is read twice: first with stand-ins, which gathers every storage and tensor and checks
them against the records, then for real once nothing is left to refuse, checking again."""
from __future__ import annotations

import collections
import io
import math
import pickle
from dataclasses import dataclass
from typing import Any, Callable, Dict, NoReturn, Optional, Tuple

import torch

# The globals a pickled state dict asks for beyond storage types and the two functions that
# rebuild tensors and parameters (which the unpickler answers with its own, checking them).
TENSOR_GLOBALS: Dict[tuple, Any] = {
    ("collections", "OrderedDict"): collections.OrderedDict,
    ("torch", "Size"): torch.Size,
    ("torch", "device"): torch.device,
}
TENSOR_GLOBALS.update({("torch", name): getattr(torch, name) for name in
                       ("float16", "float32", "float64", "bfloat16", "int8", "int16", "int32", "int64", "uint8",
                        "bool")})
_REBUILD_TENSOR = ("torch._utils", "_rebuild_tensor_v2")
_REBUILD_PARAMETER = ("torch._utils", "_rebuild_parameter")
# torch keeps sizes, strides and offsets as int64.
_INT64_END = 1 << 63

Refuse = Callable[[str], NoReturn]


@dataclass(frozen=True)
class StorageClaim:
    """What the pickle says of one storage: its record and the elements it holds."""
    record: str
    dtype: torch.dtype
    numel: int

    @property
    def nbytes(self) -> int:
        return self.numel * torch._utils._element_size(self.dtype)

    def describe(self) -> str:
        return f"the record {self.record} ({self.numel} {str(self.dtype).replace('torch.', '')} elements)"


class _StandIn:
    """What a storage or tensor is in the first reading: inert, as none exists yet."""


def _whole(value: Any) -> bool:
    return type(value) is int and -_INT64_END <= value < _INT64_END


def check_view(claim: StorageClaim, offset: Any, size: Any, stride: Any, what: str, refuse: Refuse) -> None:
    """Refuses a tensor whose elements are not all inside its storage, or that shows more
    elements than the storage holds (a stride of 0 repeating them): no checkpoint saves one."""
    if not (_whole(offset) and isinstance(size, (tuple, list)) and isinstance(stride, (tuple, list))
            and len(size) == len(stride) and all(_whole(v) for v in (*size, *stride))):
        refuse(f"{what} lays a tensor over {claim.describe()} without whole-number sizes, strides and offset")
    geometry = f"size {list(size)}, stride {list(stride)}, offset {offset}"
    if offset < 0 or min((*size, *stride), default=0) < 0:
        refuse(f"{what} lays a tensor over {claim.describe()} with a negative value ({geometry})")
    elements = math.prod(size)
    if elements > claim.numel:
        refuse(f"{what} lays a tensor of {elements} elements over {claim.describe()} ({geometry})")
    end = offset + 1 + sum((n - 1) * s for n, s in zip(size, stride)) if elements else offset
    if end > claim.numel:
        refuse(f"{what} lays a tensor over {claim.describe()} that reaches past its end ({geometry})")


class CheckedUnpickler(pickle._Unpickler):
    """The pure-Python unpickler, so that its BUILD can be refused on tensors: a tensor's
    __setstate__ lays it over a storage again with sizes of the pickle's choosing.
    `storages` is None in the first reading, which only gathers `claims`."""

    dispatch = dict(pickle._Unpickler.dispatch)

    def __init__(self, pickled: bytes, unknown_global: Callable[[str, str], Any], what: str, refuse: Refuse,
                 claims: Dict[str, StorageClaim], storages: Optional[Dict[str, Any]] = None) -> None:
        super().__init__(io.BytesIO(pickled), encoding="utf-8")
        self._unknown_global = unknown_global
        self._what = what
        self._refuse = refuse
        self._claims = claims
        self._storages = storages
        # By the id of each storage handed out; it holds the storage too, so that the id stays its own.
        self._claim_of: Dict[int, Tuple[Any, StorageClaim]] = {}
        self._stand_ins: Dict[str, _StandIn] = {}

    def find_class(self, module: str, name: str) -> Any:
        if isinstance(name, str) and "Storage" in name:
            try:
                return torch.serialization.StorageType(name)
            except KeyError:
                pass
        if (module, name) == _REBUILD_TENSOR:
            return self._rebuild_tensor
        if (module, name) == _REBUILD_PARAMETER:
            return self._rebuild_parameter
        known = TENSOR_GLOBALS.get((module, name))
        return known if known is not None else self._unknown_global(module, name)

    def persistent_load(self, saved_id: Any) -> Any:
        if not (isinstance(saved_id, tuple) and len(saved_id) == 5 and saved_id[0] == "storage"
                and isinstance(saved_id[2], str) and _whole(saved_id[4]) and saved_id[4] >= 0):
            self._refuse(f"{self._what} names a storage as {saved_id!r:.80}")
        storage_type, key, numel = saved_id[1], saved_id[2], saved_id[4]
        claim = self._claims.get(key)
        if claim is None:  # as torch does, the first mention of a storage sets what it holds
            if not isinstance(storage_type, torch.serialization.StorageType):
                self._refuse(f"{self._what} gives the storage {key} the type {storage_type!r:.80}")
            claim = self._claims[key] = StorageClaim(f"data/{key}", storage_type.dtype, numel)
        storage = self._stand_ins.setdefault(key, _StandIn()) if self._storages is None else self._storages[key]
        self._claim_of[id(storage)] = (storage, claim)
        return storage

    def _rebuild_tensor(self, storage: Any, offset: Any, size: Any, stride: Any, requires_grad: Any,
                        backward_hooks: Any) -> Any:
        held = self._claim_of.get(id(storage))
        if held is None:
            self._refuse(f"{self._what} lays a tensor over something that is not one of its storages")
        claim = held[1]
        check_view(claim, offset, size, stride, self._what, self._refuse)
        if self._storages is None:
            return _StandIn()
        return torch._utils._rebuild_tensor_v2(storage, offset, size, stride, requires_grad, backward_hooks)

    def _rebuild_parameter(self, data: Any, requires_grad: Any, backward_hooks: Any) -> Any:
        if self._storages is None:
            return data
        return torch._utils._rebuild_parameter(data, requires_grad, backward_hooks)

    def load_build(self) -> None:
        if isinstance(self.stack[-2], (torch.Tensor, torch.storage.TypedStorage, _StandIn)):  # under the state
            self._refuse(f"{self._what} sets the state of a tensor or storage")
        super().load_build()

    dispatch[pickle.BUILD[0]] = load_build


def unpickle_checked(reader: Any, unknown_global: Callable[[str, str], Any], what: str, refuse: Refuse) -> Any:
    """The object the zip's data.pkl describes, read through torch's zip `reader`. Refuses
    through `refuse` before any tensor is made: a record shorter than its storage, a tensor
    outside its storage."""
    pickled = reader.get_record("data.pkl")
    claims: Dict[str, StorageClaim] = {}
    CheckedUnpickler(pickled, unknown_global, what, refuse, claims).load()
    storages = {key: _storage(reader, claim, what, refuse) for key, claim in claims.items()}
    return CheckedUnpickler(pickled, unknown_global, what, refuse, dict(claims), storages).load()


def _storage(reader: Any, claim: StorageClaim, what: str, refuse: Refuse) -> torch.storage.TypedStorage:
    data = reader.get_record(claim.record)
    if len(data) < claim.nbytes:
        refuse(f"{what} claims {claim.nbytes} bytes for {claim.describe()}, which holds only {len(data)}")
    untyped = (torch.UntypedStorage.from_buffer(memoryview(data)[:claim.nbytes], dtype=torch.uint8)
               if claim.nbytes else torch.UntypedStorage(0))
    return torch.storage.TypedStorage(wrap_storage=untyped, dtype=claim.dtype)

