"""Reading a .nemo archive: its YAML config, its weights and its tokenizer model."""
from __future__ import annotations

import errno
import os
import shutil
import tarfile
import tempfile
from dataclasses import dataclass
from typing import Any, Dict

import torch
import yaml

from model_convert.errors import NotACheckpoint, OutputError

CONFIG_NAME = "model_config.yaml"
WEIGHTS_NAME = "model_weights.ckpt"


@dataclass
class Checkpoint:
    path: str
    config: Dict[str, Any]
    weights: Dict[str, torch.Tensor]
    tokenizer_model: bytes


def _members_by_base_name(archive: tarfile.TarFile) -> Dict[str, tarfile.TarInfo]:
    return {os.path.basename(m.name): m for m in archive.getmembers() if m.isfile()}


def _tokenizer_member(config: Dict[str, Any], members: Dict[str, tarfile.TarInfo], path: str) -> tarfile.TarInfo:
    tokenizer = config.get("tokenizer") or {}
    named = str(tokenizer.get("model_path") or "")
    if named.startswith("nemo:"):
        named = named[len("nemo:"):]
    if named and os.path.basename(named) in members:
        return members[os.path.basename(named)]
    # Artifacts are stored as "<hex>_tokenizer.model"; fall back to that form.
    candidates = [m for name, m in members.items() if name.endswith("tokenizer.model")]
    if len(candidates) != 1:
        raise NotACheckpoint(path, "no single SentencePiece tokenizer model (*_tokenizer.model) inside")
    return candidates[0]


def read_checkpoint(path: str, scratch_dir: str | None = None) -> Checkpoint:
    """Opens plain or gzip tar alike. The weights go through a temporary file because
    torch.load needs a seekable file and the real archive member is gigabytes."""
    if not os.path.isfile(path):
        raise NotACheckpoint(path, "no such file")
    try:
        archive = tarfile.open(path, "r")
    except (tarfile.TarError, OSError):
        raise NotACheckpoint(path, "not a tar or gzip tar archive") from None
    with archive:
        try:
            members = _members_by_base_name(archive)
        except (tarfile.TarError, OSError, EOFError) as failure:
            raise NotACheckpoint(path, f"damaged archive ({failure})") from None
        for needed in (CONFIG_NAME, WEIGHTS_NAME):
            if needed not in members:
                raise NotACheckpoint(path, f"it holds no {needed}")
        try:
            config = yaml.safe_load(archive.extractfile(members[CONFIG_NAME]).read())
        except yaml.YAMLError as failure:
            raise NotACheckpoint(path, f"{CONFIG_NAME} is not valid YAML ({failure})") from None
        if not isinstance(config, dict):
            raise NotACheckpoint(path, f"{CONFIG_NAME} is not a mapping")
        tokenizer_model = archive.extractfile(_tokenizer_member(config, members, path)).read()
        weights = _load_weights(archive, members[WEIGHTS_NAME], path, scratch_dir)
    return Checkpoint(path=path, config=config, weights=weights, tokenizer_model=tokenizer_model)


def _load_weights(archive: tarfile.TarFile, member: tarfile.TarInfo, path: str,
                  scratch_dir: str | None) -> Dict[str, torch.Tensor]:
    handle, scratch = tempfile.mkstemp(prefix="weights-", suffix=".ckpt", dir=scratch_dir)
    try:
        with os.fdopen(handle, "wb") as out:
            source = archive.extractfile(member)
            try:
                shutil.copyfileobj(source, out, length=16 << 20)
            except OSError as failure:
                if failure.errno == errno.ENOSPC:
                    raise OutputError(
                        f"not enough disk space to unpack {WEIGHTS_NAME} ({member.size} bytes) "
                        f"into {os.path.dirname(scratch)}") from None
                raise
        try:
            state = torch.load(scratch, map_location="cpu", weights_only=True)
        except Exception as failure:  # torch raises many kinds for a damaged pickle
            raise NotACheckpoint(path, f"{WEIGHTS_NAME} cannot be read ({failure})") from None
    finally:
        os.unlink(scratch)
    if isinstance(state, dict) and "state_dict" in state and isinstance(state["state_dict"], dict):
        state = state["state_dict"]
    if not isinstance(state, dict) or not all(isinstance(v, torch.Tensor) for v in state.values()):
        raise NotACheckpoint(path, f"{WEIGHTS_NAME} is not a mapping of names to tensors")
    return {k: v.float() if v.is_floating_point() else v for k, v in state.items()}
