"""Opening the files that come with a checkpoint. Only a regular file is read: a pipe would
hold open() until something writes to it, and a device such as /dev/zero (a link to it in a
model folder) never ends. The file is opened without waiting and checked before a byte of it
is read; a side file is read whole only up to its bound. A folder's files are required to be
regular ones before any is opened."""
from __future__ import annotations

import os
import stat
from typing import Sequence

from model_convert.errors import NotACheckpoint


class NotRegularFile(OSError):
    """A pipe, a device, a socket or a folder where a file was expected."""

    def __init__(self, path: str) -> None:
        super().__init__(None, "it is not a regular file", path)


class FileTooLarge(OSError):
    """A side file past its bound; `limit` is that bound in bytes."""

    def __init__(self, path: str, limit: int) -> None:
        super().__init__(None, f"it is larger than {limit} bytes", path)
        self.limit = limit


def open_regular(path: str) -> int:
    """A descriptor of `path` open for reading; NotRegularFile unless it is a regular file
    (links followed), OSError as os.open raises it otherwise."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise NotRegularFile(path)
    except BaseException:
        os.close(descriptor)
        raise
    return descriptor


def open_regular_file(path: str):
    """`path` as a binary file object, opened as open_regular opens it."""
    return os.fdopen(open_regular(path), "rb")


def read_regular(path: str, limit: int) -> bytes:
    """The bytes of the regular file `path`; FileTooLarge when it holds more than `limit`."""
    with open_regular_file(path) as f:
        data = f.read(limit + 1)
    if len(data) > limit:
        raise FileTooLarge(path, limit)
    return data


def require_files(folder: str, names: Sequence[str], kind: str) -> None:
    """Refuses `folder` as not `kind` unless it is a folder holding each of `names` (paths in
    it) as a regular file."""
    if not os.path.isdir(folder):
        raise NotACheckpoint(folder, "it is not a folder", kind)
    missing = [name for name in names if not os.path.lexists(os.path.join(folder, name))]
    if missing:
        raise NotACheckpoint(folder, f"it has no {', '.join(missing)}", kind)
    irregular = [name for name in names if not os.path.isfile(os.path.join(folder, name))]
    if irregular:
        raise NotACheckpoint(folder, f"{', '.join(irregular)} {'is' if len(irregular) == 1 else 'are'} not a regular "
                             "file", kind)
