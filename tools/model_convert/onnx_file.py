"""Reading an ONNX file that comes in a checkpoint folder. The ONNX library would follow a
tensor's external-data location wherever it leads and read as many bytes as it claims; here
the graph is parsed alone, and each external tensor is read only from a regular file inside
the folder, its region within that file."""
from __future__ import annotations

import os
import stat
import warnings
from typing import Dict, Iterable, Iterator

from model_convert.errors import NotACheckpoint

# Bytes a value of each fixed-size ONNX element type takes stored raw (strings have no size).
_RAW_SIZES = {1: 4, 2: 1, 3: 1, 4: 2, 5: 2, 6: 4, 7: 8, 9: 1, 10: 2, 11: 8, 12: 4, 13: 8, 14: 8, 15: 16, 16: 2}
# The field holding the values of each element type when they are not stored raw, and how
# many of its entries make one value (a complex number is two).
_VALUE_FIELDS = {1: ("float_data", 1), 14: ("float_data", 2), 7: ("int64_data", 1), 11: ("double_data", 1),
                 15: ("double_data", 2), 12: ("uint64_data", 1), 13: ("uint64_data", 1), 8: ("string_data", 1)}


def is_inside(path: str, folder: str) -> bool:
    """Whether `path`, its links followed, lies in `folder` (its links followed too)."""
    real, top = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([real, top]) == top


def load(path: str, folder: str, kind: str):
    """The parsed model of `path`, which must lie in `folder`, with its external tensors
    read into it. Anything that would reach outside `folder` is refused naming `path`."""
    import onnx  # Debian's python3-onnx; only the ONNX converters need it

    if not os.path.exists(path):
        raise NotACheckpoint(path, "no such file", kind)
    if not is_inside(path, folder):
        raise NotACheckpoint(path, f"it is a link to a file outside {folder}", kind)
    if not os.path.isfile(path):
        raise NotACheckpoint(path, "it is not a regular file", kind)
    try:
        with warnings.catch_warnings():  # the reader warns about damage it then raises for
            warnings.simplefilter("ignore")
            model = onnx.load(path, load_external_data=False)
    except Exception as failure:  # the protobuf reader's errors have no common base
        raise NotACheckpoint(path, f"not an ONNX model ({type(failure).__name__})", kind) from None
    _ExternalData(path, folder, kind).read_into(model)
    for tensor in _tensors(model):
        _check_values(tensor, path, kind)
    return model


def _tensors(model) -> Iterator:
    yield from _graph_tensors(model.graph)
    for function in model.functions:
        yield from _node_tensors(function.node)


def _check_values(tensor, path: str, kind: str) -> None:
    """A tensor must hold as many values as its shape gives: reading one that holds fewer
    fails deep in the ONNX library with no word of which file or tensor."""
    if any(d < 0 for d in tensor.dims):
        raise NotACheckpoint(path, f"the tensor '{tensor.name}' has the shape {list(tensor.dims)}", kind)
    count = 1
    for d in tensor.dims:
        count *= d
    if tensor.HasField("raw_data"):
        itemsize = _RAW_SIZES.get(tensor.data_type)
        if not itemsize or len(tensor.raw_data) % itemsize:
            raise NotACheckpoint(path, f"the tensor '{tensor.name}' stores raw data that is no whole number of "
                                       "values", kind)
        held = len(tensor.raw_data) // itemsize
    else:
        field, per_value = _VALUE_FIELDS.get(tensor.data_type, ("int32_data", 1))
        held = len(getattr(tensor, field)) // per_value
    if held != count:
        raise NotACheckpoint(path, f"the tensor '{tensor.name}' has the shape {list(tensor.dims)} but holds {held} "
                                   f"of its {count} values", kind)


def _node_tensors(nodes: Iterable) -> Iterator:
    for node in nodes:
        for attribute in node.attribute:
            if attribute.HasField("t"):
                yield attribute.t
            yield from attribute.tensors
            if attribute.HasField("sparse_tensor"):
                yield attribute.sparse_tensor.values
                yield attribute.sparse_tensor.indices
            for sparse in attribute.sparse_tensors:
                yield sparse.values
                yield sparse.indices
            if attribute.HasField("g"):
                yield from _graph_tensors(attribute.g)
            for graph in attribute.graphs:
                yield from _graph_tensors(graph)


def _graph_tensors(graph) -> Iterator:
    yield from graph.initializer
    for sparse in graph.sparse_initializer:
        yield sparse.values
        yield sparse.indices
    yield from _node_tensors(graph.node)


class _ExternalData:
    """Reads the tensors whose data a graph keeps in other files, from inside `folder` only;
    no file gives more bytes than it holds, however many tensors name it."""

    def __init__(self, path: str, folder: str, kind: str) -> None:
        self.path = path
        self.folder = folder
        self.kind = kind
        # Locations are relative to the graph file's own folder.
        self.base = os.path.dirname(os.path.realpath(path))
        self.taken: Dict[str, int] = {}

    def refuse(self, tensor, reason: str) -> NotACheckpoint:
        return NotACheckpoint(self.path, f"the tensor '{tensor.name}' {reason}", self.kind)

    def read_into(self, model) -> None:
        import onnx

        for tensor in list(_tensors(model)):
            if tensor.data_location == onnx.TensorProto.EXTERNAL:
                self.read(tensor)

    def read(self, tensor) -> None:
        import onnx

        entries = {entry.key: entry.value for entry in tensor.external_data}
        location = entries.get("location", "")
        source = os.path.join(self.base, location)
        if not location or os.path.isabs(location) or not is_inside(source, self.folder):
            raise self.refuse(tensor, f"keeps its data at {location!r}, outside {self.folder}")
        try:
            status = os.stat(source)
        except OSError as failure:
            raise self.refuse(tensor, f"keeps its data in {location}, which cannot be read "
                                      f"({failure.strerror or failure})") from None
        if not stat.S_ISREG(status.st_mode):
            raise self.refuse(tensor, f"keeps its data in {location}, which is not a regular file")
        try:
            offset = int(entries.get("offset", "0"))
            length = int(entries["length"]) if "length" in entries else status.st_size - offset
        except ValueError:
            raise self.refuse(tensor, "gives an external offset or length that is not a whole number") from None
        if offset < 0 or length < 0 or offset + length > status.st_size:
            raise self.refuse(tensor, f"claims bytes {offset} to {offset + length} of {location}, which holds "
                                      f"{status.st_size}")
        expected = self.byte_size(tensor)
        if length != expected:
            raise self.refuse(tensor, f"claims {length} bytes of {location} for {expected} bytes of values")
        real = os.path.realpath(source)
        self.taken[real] = self.taken.get(real, 0) + length
        if self.taken[real] > status.st_size:
            raise self.refuse(tensor, f"takes bytes of {location} that other tensors take already")
        try:
            with open(real, "rb") as f:
                f.seek(offset)
                data = f.read(length)
        except OSError as failure:
            raise self.refuse(tensor, f"keeps its data in {location}, which cannot be read "
                                      f"({failure.strerror or failure})") from None
        if len(data) != length:
            raise self.refuse(tensor, f"keeps its data in {location}, which ends early")
        tensor.raw_data = data
        del tensor.external_data[:]
        tensor.data_location = onnx.TensorProto.DEFAULT

    def byte_size(self, tensor) -> int:
        """What the tensor's values take stored raw; refused for a type of no fixed size."""
        itemsize = _RAW_SIZES.get(tensor.data_type)
        if itemsize is None:
            raise self.refuse(tensor, f"keeps values of ONNX element type {tensor.data_type} outside the graph")
        if any(d < 0 for d in tensor.dims):
            raise self.refuse(tensor, f"has the shape {list(tensor.dims)}")
        count = 1
        for d in tensor.dims:
            count *= d
        return count * itemsize
