"""Reading named arrays from a NumPy .npz file without pickle, each array's header checked
against the shape the caller expects before its data is read (a header may claim any size)."""
from __future__ import annotations

import tokenize
import zipfile
from typing import Dict, Sequence

import numpy
from numpy.lib import format as npy

from model_convert.errors import NotACheckpoint
from model_convert.regular_file import open_regular_file


# What NumPy's header parser raises for a header that is not one: it tokenizes and evaluates
# the header's text, which may be cut off, nested past the parser's limits or no literal.
_HEADER_ERRORS = (ValueError, SyntaxError, TypeError, tokenize.TokenError, RecursionError, MemoryError)


def _header(f, name: str, display_path: str, kind: str):
    """The array's shape, order and element type from its header, which is all checked
    before anything it claims is believed."""
    try:
        version = npy.read_magic(f)
    except ValueError:
        raise NotACheckpoint(display_path, f"'{name}' does not start as a NumPy array does", kind) from None
    if version not in ((1, 0), (2, 0), (3, 0)):
        raise NotACheckpoint(display_path, f"'{name}' has an unknown header", kind)
    try:
        found, fortran, dtype = npy._read_array_header(f, version)
    except _HEADER_ERRORS as failure:
        reason = str(failure.args[0] if isinstance(failure, tokenize.TokenError) else failure)
        reason = (reason.splitlines() or [type(failure).__name__])[0]
        if len(reason) > 100:
            reason = reason[:100] + "..."
        raise NotACheckpoint(display_path, f"'{name}' has no NumPy array header ({reason})", kind) from None
    return found, fortran, numpy.dtype(dtype)


def read_arrays(path: str, display_path: str, expected: Dict[str, Sequence[int]], kind: str) -> Dict[str, numpy.ndarray]:
    """The arrays `expected` names, each of exactly its expected shape and a floating-point
    type. Refuses with NotACheckpoint naming `display_path` and the array at fault."""
    arrays: Dict[str, numpy.ndarray] = {}
    try:
        with open_regular_file(path) as source, zipfile.ZipFile(source) as archive:
            members = set(archive.namelist())
            for name, shape in expected.items():
                member = name + ".npy"
                if member not in members:
                    raise NotACheckpoint(display_path, f"it has no array '{name}'", kind)
                with archive.open(member) as f:
                    found, fortran, dtype = _header(f, name, display_path, kind)
                    if list(found) != list(shape):
                        raise NotACheckpoint(display_path, f"'{name}' has shape {list(found)}, expected {list(shape)}",
                                             kind)
                    if dtype.kind != "f" or dtype.hasobject:
                        raise NotACheckpoint(display_path, f"'{name}' holds {dtype}, not floating-point values", kind)
                    count = int(numpy.prod(shape, dtype=numpy.int64))
                    data = f.read(count * dtype.itemsize)
                    if len(data) != count * dtype.itemsize:
                        raise NotACheckpoint(display_path, f"'{name}' is cut short", kind)
                    array = numpy.frombuffer(data, dtype=dtype).reshape(shape, order="F" if fortran else "C")
                    arrays[name] = array.astype(numpy.float64)
    except NotACheckpoint:
        raise
    except OSError as failure:
        raise NotACheckpoint(display_path, f"cannot read it ({failure.strerror or failure})", kind) from None
    except (zipfile.BadZipFile, ValueError, EOFError) as failure:
        raise NotACheckpoint(display_path, f"it is not a readable .npz file ({failure})", kind) from None
    return arrays
