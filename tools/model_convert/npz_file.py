"""Reading named arrays from a NumPy .npz file without pickle, each array's header checked
against the shape the caller expects before its data is read (a header may claim any size)."""
from __future__ import annotations

import zipfile
from typing import Dict, Sequence

import numpy
from numpy.lib import format as npy

from model_convert.errors import NotACheckpoint


def read_arrays(path: str, display_path: str, expected: Dict[str, Sequence[int]], kind: str) -> Dict[str, numpy.ndarray]:
    """The arrays `expected` names, each of exactly its expected shape and a floating-point
    type. Refuses with NotACheckpoint naming `display_path` and the array at fault."""
    arrays: Dict[str, numpy.ndarray] = {}
    try:
        with zipfile.ZipFile(path) as archive:
            members = set(archive.namelist())
            for name, shape in expected.items():
                member = name + ".npy"
                if member not in members:
                    raise NotACheckpoint(display_path, f"it has no array '{name}'", kind)
                with archive.open(member) as f:
                    version = npy.read_magic(f)
                    if version not in ((1, 0), (2, 0), (3, 0)):
                        raise NotACheckpoint(display_path, f"'{name}' has an unknown header", kind)
                    header = npy._read_array_header(f, version)
                    found, fortran, dtype = header[0], header[1], numpy.dtype(header[2])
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
