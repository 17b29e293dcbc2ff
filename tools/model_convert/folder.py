"""Writing compiled model folders (model.pt + model.json) and placing a finished set."""
from __future__ import annotations

import ctypes
import errno
import json
import os
import shutil
from contextlib import contextmanager
from dataclasses import dataclass, field
from typing import Dict, Iterator, List, Optional, Sequence

import torch

from model_convert import staging as staging_names
from model_convert.contract import COMPILED_MODEL
from model_convert.errors import OutputError

FLEXIBLE = -1


@dataclass
class Feature:
    name: str
    type: str
    shape: Sequence[int]

    def to_json(self) -> Dict[str, object]:
        return {COMPILED_MODEL.nameKey: self.name, COMPILED_MODEL.typeKey: self.type,
                COMPILED_MODEL.shapeKey: list(self.shape)}


@dataclass
class Description:
    inputs: List[Feature]
    outputs: List[Feature]
    metadata: Dict[str, str] = field(default_factory=dict)
    # What a caller keeps for the model between calls, zeroed at first; it runs with them.
    states: List[Feature] = field(default_factory=list)
    # Named functions beside forward that callers may load the model for.
    functions: List[str] = field(default_factory=list)

    def to_json(self) -> str:
        document: Dict[str, object] = {COMPILED_MODEL.inputsKey: [f.to_json() for f in self.inputs],
                                       COMPILED_MODEL.outputsKey: [f.to_json() for f in self.outputs]}
        if self.states:
            document[COMPILED_MODEL.statesKey] = [f.to_json() for f in self.states]
        if self.functions:
            document[COMPILED_MODEL.functionsKey] = list(self.functions)
        if self.metadata:
            document[COMPILED_MODEL.metadataKey] = dict(self.metadata)
        return json.dumps(document, indent=2)


def disk_error(failure: OSError, where: str) -> OutputError:
    if failure.errno == errno.ENOSPC:
        return OutputError(f"the disk is full while writing {where}")
    return OutputError(f"cannot write {where}: {failure.strerror or failure}")


def write_model(folder: str, module: torch.nn.Module, description: Description) -> None:
    for parameter in module.parameters():
        parameter.requires_grad_(False)  # inference only: no autograd graph at run time
    scripted = torch.jit.script(module)
    try:
        os.makedirs(folder, exist_ok=True)
        scripted.save(os.path.join(folder, COMPILED_MODEL.archive))
    except OSError as failure:
        raise disk_error(failure, folder) from None
    except RuntimeError as failure:  # libtorch's writer reports a full disk this way
        raise OutputError(f"cannot write {folder}: {failure}") from None
    write_text(os.path.join(folder, COMPILED_MODEL.description), description.to_json())


def _link_or_copy(source: str, target: str) -> None:
    try:
        os.link(source, target)
    except OSError as failure:
        if failure.errno not in (errno.EXDEV, errno.EPERM, errno.EMLINK, errno.ENOTSUP):
            raise
        shutil.copyfile(source, target)


def share_model(written: str, folder: str, description: Optional[Description] = None) -> None:
    """A folder whose model is the one already written in the folder `written` (the same
    network under other input shapes or another name): its archive is a second link to the
    same file (it never changes once written), or a copy where the file system has no links.
    The description is `description`, or the written folder's own."""
    try:
        os.makedirs(folder, exist_ok=True)
        _link_or_copy(os.path.join(written, COMPILED_MODEL.archive), os.path.join(folder, COMPILED_MODEL.archive))
        if description is None:
            _link_or_copy(os.path.join(written, COMPILED_MODEL.description),
                          os.path.join(folder, COMPILED_MODEL.description))
    except OSError as failure:
        raise disk_error(failure, folder) from None
    if description is not None:
        write_text(os.path.join(folder, COMPILED_MODEL.description), description.to_json())


def link_model(source: str, target: str, description: Description) -> None:
    """A second name for the compiled model folder `source`: its archive linked (copied where
    the file system cannot link) into `target`, with `description`."""
    archive = os.path.join(source, COMPILED_MODEL.archive)
    try:
        os.makedirs(target, exist_ok=True)
        try:
            os.link(archive, os.path.join(target, COMPILED_MODEL.archive))
        except OSError:
            shutil.copyfile(archive, os.path.join(target, COMPILED_MODEL.archive))
    except OSError as failure:
        raise disk_error(failure, target) from None
    write_text(os.path.join(target, COMPILED_MODEL.description), description.to_json())


def write_text(path: str, text: str) -> None:
    try:
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    except OSError as failure:
        raise disk_error(failure, path) from None


@contextmanager
def staged_folder(target: str, replace: bool, staging_dir: Optional[str] = None) -> Iterator[str]:
    """A temporary folder beside `target` (or in `staging_dir`, on the same file system: the
    models folder, where a later run finds what a killed one left, for a target below it)
    that becomes `target` only when the block finishes; on any failure it is removed, so no
    half-written set is ever found."""
    parent = os.path.dirname(os.path.abspath(target))
    if os.path.exists(target) and not replace:
        raise OutputError(f"{target} already exists; remove it or convert with --force")
    staging: Optional[str] = None
    try:
        try:
            os.makedirs(parent, exist_ok=True)
            # Named before it is made: a stop landing while it is made finds it to remove.
            staging = staging_names.new_path(staging_dir or parent, os.path.basename(target))
            os.mkdir(staging, 0o777)  # the mode a models folder wants, less the umask
        except OSError as failure:
            raise disk_error(failure, parent) from None
        yield staging
        _sync_tree(staging)
        _swap_in(staging, target)
    except BaseException:
        if staging is not None:
            shutil.rmtree(staging, ignore_errors=True)
        raise
    try:
        _sync(parent)
        if staging_dir:
            _sync(staging_dir)
    except OSError as failure:
        raise disk_error(failure, parent) from None


def _sync(path: str) -> None:
    descriptor = os.open(path, os.O_RDONLY | os.O_DIRECTORY if os.path.isdir(path) else os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _sync_tree(folder: str) -> None:
    """Every file and folder below `folder`, and `folder` itself, on the disk: the rename that
    publishes the set must not reach the disk before the contents it names."""
    try:
        for root, folders, files in os.walk(folder):
            for name in files:
                _sync(os.path.join(root, name))
            for name in folders:
                _sync(os.path.join(root, name))
        _sync(folder)
    except OSError as failure:
        raise disk_error(failure, folder) from None


_RENAME_EXCHANGE = 2
_AT_FDCWD = -100
_LIBC = ctypes.CDLL(None, use_errno=True)


def _exchange(first: str, second: str) -> bool:
    """Swaps the two names in one step (renameat2 with RENAME_EXCHANGE); False when the
    system or the file system cannot, OSError when it fails otherwise."""
    renameat2 = getattr(_LIBC, "renameat2", None)
    if renameat2 is None:
        return False
    if renameat2(_AT_FDCWD, os.fsencode(first), _AT_FDCWD, os.fsencode(second), _RENAME_EXCHANGE) == 0:
        return True
    code = ctypes.get_errno()
    if code in (errno.EINVAL, errno.ENOSYS, errno.ENOTSUP):
        return False
    raise OSError(code, os.strerror(code), first)


def _swap_in(staging: str, target: str) -> None:
    """Puts the finished `staging` in place of `target`. A set being replaced is swapped with
    its successor in one step, so that whenever the run is stopped or killed one of the two
    sets is in place; the old one, left under the staging name, goes with the staging. Where
    the file system cannot swap, the old set is moved aside only now that its successor is
    complete, and moved back when the new one cannot take its place."""
    if not os.path.exists(target):
        try:
            os.rename(staging, target)
        except OSError as failure:
            raise disk_error(failure, target) from None
        return
    try:
        if _exchange(staging, target):
            _sync(os.path.dirname(staging))
            shutil.rmtree(staging, ignore_errors=True)
            return
    except OSError as failure:
        raise disk_error(failure, target) from None
    # Not under the staging prefix: a caller clearing a failed run's staging folders must not
    # take the old set with them.
    unique = os.path.basename(staging).rsplit("-", 1)[-1]
    aside = os.path.join(os.path.dirname(staging), "." + os.path.basename(target) + ".old-" + unique)
    try:
        os.rename(target, aside)
    except OSError as failure:
        raise disk_error(failure, target) from None
    try:
        os.rename(staging, target)
    except OSError as failure:
        os.rename(aside, target)
        raise disk_error(failure, target) from None
    _sync(os.path.dirname(staging))
    shutil.rmtree(aside, ignore_errors=True)
