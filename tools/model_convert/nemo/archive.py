"""Reading a .nemo archive (NVIDIA's tar of a YAML config, a torch.save state dict and the
tokenizer's files): every NVIDIA family's converter starts here."""
from __future__ import annotations

import errno
import os
import tarfile
import tempfile
import zlib
from dataclasses import dataclass
from typing import Any, Callable, Dict, Iterator, List, Mapping, Optional

import torch
import yaml

from model_convert import staging
from model_convert.config_file import read_yaml
from model_convert.errors import NotACheckpoint, OutputError
from model_convert.lazy_tensors import LazyTensors, floated
from model_convert.torch_file import load_data, refuse_other_format

CONFIG_NAME = "model_config.yaml"
WEIGHTS_NAME = "model_weights.ckpt"
# What each member may unpack to, checked on its tar header as the archive is listed (before a
# gzip stream is unpacked past it) and again on the bytes it gives, which a damaged or forged
# archive need not match. The config and the tokenizer model are read whole; real ones are
# far below these, and so are the other tokenizer files a checkpoint carries.
MAX_CONFIG_BYTES = 16 << 20
MAX_TOKENIZER_BYTES = 64 << 20
# Canary 1B's weights, the largest of the NeMo checkpoints converted here, are about 3.85 GB
# of float32 (its data sheet); 6 GiB leaves room for a release that keeps a little more.
MAX_WEIGHTS_BYTES = 6 << 30
_BLOCK_BYTES = 16 << 20
# How a refusal names what the file is not, when the caller gives no family.
ARCHIVE_KIND = "a NeMo checkpoint (.nemo archive)"
# What a damaged archive raises while it is read.
_ARCHIVE_ERRORS = (tarfile.TarError, OSError, EOFError, zlib.error)


@dataclass
class Checkpoint:
    path: str
    config: Dict[str, Any]
    weights: Mapping[str, torch.Tensor]
    tokenizer_model: Optional[bytes]  # None for a family without a tokenizer
    # The tokenizer's pieces in id order, for a checkpoint that carries them instead of a
    # SentencePiece model (the model hub's form).
    pieces: Optional[List[str]] = None


def _reason(failure: BaseException) -> str:
    return str(failure).splitlines()[0] if str(failure) else type(failure).__name__


def _members_by_base_name(archive: tarfile.TarFile, path: str, kind: str) -> Dict[str, tarfile.TarInfo]:
    """The regular files by base name. A checkpoint holds regular files and folders under
    plain relative names only; links, devices, absolute names and ".." are refused, and so
    is a name that two members share, and a member larger than its kind ever is."""
    members: Dict[str, tarfile.TarInfo] = {}
    for member in archive:
        parts = member.name.replace("\\", "/").split("/")
        if member.name.startswith("/") or ".." in parts:
            raise NotACheckpoint(path, f"the member {member.name!r} points outside the archive", kind)
        if member.isdir():
            continue
        if not member.isfile():
            raise NotACheckpoint(path, f"the member {member.name!r} is not a regular file", kind)
        name = os.path.basename(member.name)
        if name in members:
            raise NotACheckpoint(path, f"two members are named {name}", kind)
        if member.size > _size_limit(name):
            raise NotACheckpoint(path, f"{member.name} is {member.size} bytes, more than a checkpoint holds", kind)
        members[name] = member
    return members


def _size_limit(name: str) -> int:
    return {CONFIG_NAME: MAX_CONFIG_BYTES, WEIGHTS_NAME: MAX_WEIGHTS_BYTES}.get(name, MAX_TOKENIZER_BYTES)


def _member_blocks(archive: tarfile.TarFile, member: tarfile.TarInfo, limit: int, path: str,
                   kind: str) -> Iterator[bytes]:
    """The member's bytes, refused as soon as they pass `limit` whatever its header said."""
    unpacked = 0
    try:
        source = archive.extractfile(member)
        while True:
            block = source.read(min(_BLOCK_BYTES, limit + 1 - unpacked))
            if not block:
                return
            unpacked += len(block)
            if unpacked > limit:
                raise NotACheckpoint(path, f"{member.name} unpacks to more than {limit} bytes, more than a "
                                     "checkpoint holds", kind)
            yield block
    except _ARCHIVE_ERRORS as failure:
        raise NotACheckpoint(path, f"damaged archive ({_reason(failure)})", kind) from None


def _read_member(archive: tarfile.TarFile, member: tarfile.TarInfo, limit: int, path: str, kind: str) -> bytes:
    return b"".join(_member_blocks(archive, member, limit, path, kind))


def _tokenizer_member(config: Dict[str, Any], members: Dict[str, tarfile.TarInfo], path: str,
                      kind: str) -> tarfile.TarInfo:
    tokenizer = config.get("tokenizer") if isinstance(config.get("tokenizer"), dict) else {}
    named = str(tokenizer.get("model_path") or "")
    if named.startswith("nemo:"):
        named = named[len("nemo:"):]
    if named and os.path.basename(named) in members:
        return members[os.path.basename(named)]
    # Artifacts are stored as "<hex>_tokenizer.model"; fall back to that form.
    candidates = [m for name, m in members.items() if name.endswith("tokenizer.model")]
    if len(candidates) != 1:
        raise NotACheckpoint(path, "no single SentencePiece tokenizer model (*_tokenizer.model) inside", kind)
    return candidates[0]


def _open(path: str, kind: str) -> tarfile.TarFile:
    if not os.path.isfile(path):
        raise NotACheckpoint(path, "no such file", kind)
    try:
        return tarfile.open(path, "r")
    except (tarfile.TarError, OSError):
        raise NotACheckpoint(path, "not a tar or gzip tar archive", kind) from None


def _members(archive: tarfile.TarFile, path: str, kind: str) -> Dict[str, tarfile.TarInfo]:
    try:
        members = _members_by_base_name(archive, path, kind)
    except _ARCHIVE_ERRORS as failure:
        raise NotACheckpoint(path, f"damaged archive ({_reason(failure)})", kind) from None
    for needed in (CONFIG_NAME, WEIGHTS_NAME):
        if needed not in members:
            raise NotACheckpoint(path, f"it holds no {needed}", kind)
    return members


def _config(archive: tarfile.TarFile, members: Dict[str, tarfile.TarInfo], path: str, kind: str) -> Dict[str, Any]:
    text = _read_member(archive, members[CONFIG_NAME], MAX_CONFIG_BYTES, path, kind)
    try:
        config = read_yaml(text, path, kind, CONFIG_NAME)
    except (yaml.YAMLError, RecursionError) as failure:
        raise NotACheckpoint(path, f"{CONFIG_NAME} is not valid YAML ({_reason(failure)})", kind) from None
    if not isinstance(config, dict):
        raise NotACheckpoint(path, f"{CONFIG_NAME} is not a mapping", kind)
    return config


def is_archive(path: str) -> bool:
    """Whether `path` is a tar file, plain or gzip: what a .nemo checkpoint is."""
    try:
        return os.path.isfile(path) and tarfile.is_tarfile(path)
    except OSError:
        return False


def read_config(path: str, kind: str = ARCHIVE_KIND) -> Dict[str, Any]:
    """The archive's YAML config alone, without unpacking the weights: enough to tell which
    family the checkpoint is."""
    with _open(path, kind) as archive:
        return _config(archive, _members(archive, path, kind), path, kind)


def read_checkpoint(path: str, scratch_dir: str | None = None, kind: str = ARCHIVE_KIND,
                    tokenizer: bool = True) -> Checkpoint:
    """Opens plain or gzip tar alike. The weights go through a temporary file because
    torch.load needs a seekable file and the real archive member is gigabytes. With
    `tokenizer` false the archive's tokenizer files are not read (a family without one)."""
    with _open(path, kind) as archive:
        members = _members(archive, path, kind)
        config = _config(archive, members, path, kind)
        tokenizer_model = (_read_member(archive, _tokenizer_member(config, members, path, kind),
                                        MAX_TOKENIZER_BYTES, path, kind) if tokenizer else None)
        weights = _load_weights(archive, members[WEIGHTS_NAME], path, scratch_dir, kind)
    return Checkpoint(path=path, config=config, weights=weights, tokenizer_model=tokenizer_model)


def read_archive_or_hub_folder(path: str, models_dir: str, kind: str, is_hub_folder: Callable[[str], bool],
                               read_hub_checkpoint: Callable[[str], Checkpoint]) -> Checkpoint:
    """The checkpoint at `path`: the model hub's folder of it, which `is_hub_folder` recognizes
    and `read_hub_checkpoint` reads, or else its .nemo archive, whose weights are unpacked into
    models_dir (made when missing)."""
    os.makedirs(models_dir, exist_ok=True)
    if is_hub_folder(path):
        return read_hub_checkpoint(path)
    return read_checkpoint(path, scratch_dir=models_dir, kind=kind)


def _load_weights(archive: tarfile.TarFile, member: tarfile.TarInfo, path: str,
                  scratch_dir: str | None, kind: str) -> LazyTensors:
    # Named as the staging folders are, so that what a killed run leaves is found and removed,
    # and named before it is made, so that a stop landing while it is made still removes it.
    scratch = staging.new_path(scratch_dir or tempfile.gettempdir(), WEIGHTS_NAME)
    try:
        try:
            with os.fdopen(os.open(scratch, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as out:
                for index, block in enumerate(_member_blocks(archive, member, MAX_WEIGHTS_BYTES, path, kind)):
                    if index == 0:  # not after unpacking gigabytes of something else
                        refuse_other_format(block, path, kind, WEIGHTS_NAME)
                    out.write(block)
        except OSError as failure:  # reading errors are refusals of the archive already
            if failure.errno == errno.ENOSPC:
                raise OutputError(
                    f"not enough disk space to unpack {WEIGHTS_NAME} ({member.size} bytes) "
                    f"into {os.path.dirname(scratch)}") from None
            raise OutputError(f"cannot unpack {WEIGHTS_NAME} into {os.path.dirname(scratch)} "
                              f"({failure.strerror or failure})") from None
        state = load_data(scratch, path, kind, WEIGHTS_NAME)
    finally:
        try:
            os.unlink(scratch)
        except FileNotFoundError:  # stopped before it was made
            pass
    if isinstance(state, dict) and "state_dict" in state and isinstance(state["state_dict"], dict):
        state = state["state_dict"]
    if not isinstance(state, dict) or not all(isinstance(v, torch.Tensor) for v in state.values()):
        raise NotACheckpoint(path, f"{WEIGHTS_NAME} is not a mapping of names to tensors", kind)
    # A float16 or bfloat16 checkpoint is made float32 one tensor at a time, as each is taken.
    return LazyTensors(state).mapped(floated)
