"""Names of what a conversion writes beside the finished sets before they are complete: the
staging folder of a set and the scratch file of an unpacked weights member. Both are
".<name>.partial-<pid>-<random>", so that whoever finds one knows whether the process that
made it still runs, and leftovers of a killed run can be removed without touching a
conversion still going on in another process."""
from __future__ import annotations

import os
import re
import secrets
import shutil
from typing import List

from model_convert.contract import CONVERTER

_OWNED = re.compile(r"^\..+" + re.escape(CONVERTER.stagingInfix) + r"(\d+)-")
# Earlier converters named them without the pid: ".<set>.partial-XXXXXXXX" and, for the
# weights, "weights-XXXXXXXX.ckpt" (tempfile's eight characters). Nothing running writes
# those any longer.
_UNOWNED = re.compile(r"^(\..+" + re.escape(CONVERTER.stagingInfix) + r"[a-z0-9_]{8}|weights-[a-z0-9_]{8}\.ckpt)$")


def prefix(name: str) -> str:
    return "." + name + CONVERTER.stagingInfix + f"{os.getpid()}-"


def new_path(directory: str, name: str) -> str:
    """The path of a new staging folder or scratch file in `directory`, not made yet. Whoever
    makes it holds the name first, so that a stop landing while it is being made still finds
    what to remove. Removing it is safe even when making it failed: a name holding this
    process's pid is this process's own, or a leftover of a dead process of the same pid."""
    return os.path.join(directory, prefix(name) + secrets.token_hex(4))


def _running(pid: int) -> bool:
    if pid <= 0:  # names no process of its own: kill() would reach a whole group
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:  # someone else's process
        return True
    except OverflowError:
        return False
    return True


def is_stale(entry: str) -> bool:
    owned = _OWNED.match(entry)
    if owned:
        return not _running(int(owned.group(1)))
    return bool(_UNOWNED.match(entry))


def _entries(directory: str) -> List[str]:
    try:
        return os.listdir(directory)
    except OSError:  # a folder that cannot be listed holds nothing to remove
        return []


def remove_stale(directory: str) -> None:
    """Removes the staging folders and scratch files whose process is gone in `directory` and
    in the folders right below it (a family keeps its sets in a folder of its own, and stages
    each beside it); never fails."""
    for entry in _entries(directory):
        path = os.path.join(directory, entry)
        if is_stale(entry):
            _remove(path)
        elif os.path.isdir(path) and not os.path.islink(path):
            for inner in _entries(path):
                if is_stale(inner):
                    _remove(os.path.join(path, inner))


def _remove(path: str) -> None:
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        try:
            os.unlink(path)
        except OSError:
            pass
