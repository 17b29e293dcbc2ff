"""Writing compiled model folders (model.pt + model.json) and placing a finished set."""
from __future__ import annotations

import errno
import json
import os
import shutil
import tempfile
from contextlib import contextmanager
from dataclasses import dataclass, field
from typing import Dict, Iterator, List, Optional, Sequence

import torch

from model_convert.errors import OutputError

FLEXIBLE = -1


@dataclass
class Feature:
    name: str
    type: str
    shape: Sequence[int]

    def to_json(self) -> Dict[str, object]:
        return {"name": self.name, "type": self.type, "shape": list(self.shape)}


@dataclass
class Description:
    inputs: List[Feature]
    outputs: List[Feature]
    metadata: Dict[str, str] = field(default_factory=dict)

    def to_json(self) -> str:
        document: Dict[str, object] = {"inputs": [f.to_json() for f in self.inputs],
                                       "outputs": [f.to_json() for f in self.outputs]}
        if self.metadata:
            document["metadata"] = dict(self.metadata)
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
        scripted.save(os.path.join(folder, "model.pt"))
        with open(os.path.join(folder, "model.json"), "w", encoding="utf-8") as out:
            out.write(description.to_json())
    except OSError as failure:
        raise disk_error(failure, folder) from None
    except RuntimeError as failure:  # libtorch's writer reports a full disk this way
        raise OutputError(f"cannot write {folder}: {failure}") from None


def write_text(path: str, text: str) -> None:
    try:
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
    except OSError as failure:
        raise disk_error(failure, path) from None


@contextmanager
def staged_folder(target: str, replace: bool) -> Iterator[str]:
    """A temporary folder beside `target` that becomes `target` only when the block
    finishes; on any failure it is removed, so no half-written set is ever found."""
    parent = os.path.dirname(os.path.abspath(target))
    if os.path.exists(target) and not replace:
        raise OutputError(f"{target} already exists; remove it or convert with --force")
    try:
        os.makedirs(parent, exist_ok=True)
        staging = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".partial-", dir=parent)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(staging, 0o777 & ~mask)  # mkdtemp's private mode is not what a models folder wants
    except OSError as failure:
        raise disk_error(failure, parent) from None
    try:
        yield staging
        old: Optional[str] = None
        if os.path.exists(target):
            old = staging + ".old"
            os.rename(target, old)
        os.rename(staging, target)
        if old:
            shutil.rmtree(old, ignore_errors=True)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
