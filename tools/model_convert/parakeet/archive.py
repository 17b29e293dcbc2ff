"""Reading a .nemo archive: its YAML config, its weights and its tokenizer model."""
from __future__ import annotations

import errno
import os
import shutil
import tarfile
import tempfile
import zlib
from dataclasses import dataclass
from typing import Any, Dict

import torch
import yaml

from model_convert import staging
from model_convert.errors import NotACheckpoint, OutputError
from model_convert.torch_file import load_data

CONFIG_NAME = "model_config.yaml"
WEIGHTS_NAME = "model_weights.ckpt"
# The config and the tokenizer model are read whole; real ones are far below these.
MAX_CONFIG_BYTES = 16 << 20
MAX_TOKENIZER_BYTES = 64 << 20
# What a damaged archive raises while it is read.
_ARCHIVE_ERRORS = (tarfile.TarError, OSError, EOFError, zlib.error)


@dataclass
class Checkpoint:
    path: str
    config: Dict[str, Any]
    weights: Dict[str, torch.Tensor]
    tokenizer_model: bytes


def _reason(failure: BaseException) -> str:
    return str(failure).splitlines()[0] if str(failure) else type(failure).__name__


def _members_by_base_name(archive: tarfile.TarFile, path: str) -> Dict[str, tarfile.TarInfo]:
    """The regular files by base name. A checkpoint holds regular files and folders under
    plain relative names only; links, devices, absolute names and ".." are refused, and so
    is a name that two members share."""
    members: Dict[str, tarfile.TarInfo] = {}
    for member in archive.getmembers():
        parts = member.name.replace("\\", "/").split("/")
        if member.name.startswith("/") or ".." in parts:
            raise NotACheckpoint(path, f"the member {member.name!r} points outside the archive")
        if member.isdir():
            continue
        if not member.isfile():
            raise NotACheckpoint(path, f"the member {member.name!r} is not a regular file")
        name = os.path.basename(member.name)
        if name in members:
            raise NotACheckpoint(path, f"two members are named {name}")
        members[name] = member
    return members


def _read_member(archive: tarfile.TarFile, member: tarfile.TarInfo, limit: int, path: str) -> bytes:
    if member.size > limit:
        raise NotACheckpoint(path, f"{member.name} is {member.size} bytes, more than a checkpoint holds")
    try:
        return archive.extractfile(member).read()
    except _ARCHIVE_ERRORS as failure:
        raise NotACheckpoint(path, f"damaged archive ({_reason(failure)})") from None


def _tokenizer_member(config: Dict[str, Any], members: Dict[str, tarfile.TarInfo], path: str) -> tarfile.TarInfo:
    tokenizer = config.get("tokenizer") if isinstance(config.get("tokenizer"), dict) else {}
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
            members = _members_by_base_name(archive, path)
        except _ARCHIVE_ERRORS as failure:
            raise NotACheckpoint(path, f"damaged archive ({_reason(failure)})") from None
        for needed in (CONFIG_NAME, WEIGHTS_NAME):
            if needed not in members:
                raise NotACheckpoint(path, f"it holds no {needed}")
        text = _read_member(archive, members[CONFIG_NAME], MAX_CONFIG_BYTES, path)
        try:
            config = yaml.safe_load(text)
        except (yaml.YAMLError, RecursionError) as failure:
            raise NotACheckpoint(path, f"{CONFIG_NAME} is not valid YAML ({_reason(failure)})") from None
        if not isinstance(config, dict):
            raise NotACheckpoint(path, f"{CONFIG_NAME} is not a mapping")
        tokenizer_model = _read_member(archive, _tokenizer_member(config, members, path), MAX_TOKENIZER_BYTES, path)
        weights = _load_weights(archive, members[WEIGHTS_NAME], path, scratch_dir)
    return Checkpoint(path=path, config=config, weights=weights, tokenizer_model=tokenizer_model)


def _load_weights(archive: tarfile.TarFile, member: tarfile.TarInfo, path: str,
                  scratch_dir: str | None) -> Dict[str, torch.Tensor]:
    # Named as the staging folders are, so that what a killed run leaves is found and removed.
    handle, scratch = staging.make_file(scratch_dir or tempfile.gettempdir(), WEIGHTS_NAME)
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
                raise OutputError(f"cannot unpack {WEIGHTS_NAME} into {os.path.dirname(scratch)} "
                                  f"({failure.strerror or failure})") from None
            except (tarfile.TarError, EOFError, zlib.error) as failure:
                raise NotACheckpoint(path, f"damaged archive ({_reason(failure)})") from None
        state = load_data(scratch, path, "a Parakeet checkpoint (.nemo archive)", WEIGHTS_NAME)
    finally:
        os.unlink(scratch)
    if isinstance(state, dict) and "state_dict" in state and isinstance(state["state_dict"], dict):
        state = state["state_dict"]
    if not isinstance(state, dict) or not all(isinstance(v, torch.Tensor) for v in state.values()):
        raise NotACheckpoint(path, f"{WEIGHTS_NAME} is not a mapping of names to tensors")
    return {k: v.float() if v.is_floating_point() else v for k, v in state.items()}
