"""Reading and parsing the side files that come with checkpoints (JSON and YAML
configurations, vocabularies), within bounds no real one comes near: a file that is no regular
file or holds more than its bound, a document nested deeper than MAX_DEPTH, or YAML whose
aliases would expand it past MAX_VALUES values (each alias standing for everything it names),
is refused in one line naming the file, as is one that does not parse."""
from __future__ import annotations

import json
from typing import Any, Dict, List, Union

import yaml

from model_convert.errors import NotACheckpoint
from model_convert.regular_file import read_regular

MAX_DEPTH = 100
MAX_VALUES = 1_000_000
# A side file read whole: the published configurations are kilobytes, tokenizers megabytes.
MAX_TEXT_BYTES = 64 << 20


class _Unbounded(Exception):
    """A document past one of the bounds; the message says which."""


def _nested_too_deeply() -> _Unbounded:
    return _Unbounded(f"nests deeper than {MAX_DEPTH} levels")


def _check_depth(document: Any) -> None:
    """Walks the parsed document without recursion, so that its depth is measured, not hit."""
    pending: List[tuple] = [(document, 1)]
    while pending:
        value, depth = pending.pop()
        if isinstance(value, (dict, list)):
            if depth > MAX_DEPTH:
                raise _nested_too_deeply()
            children = value.values() if isinstance(value, dict) else value
            pending.extend((child, depth + 1) for child in children)


class _BoundedLoader(yaml.SafeLoader):
    """The safe loader, counting while it composes how deep the document goes and how many
    values it stands for once its aliases are expanded."""

    def __init__(self, stream) -> None:
        super().__init__(stream)
        self.depth = 0
        self.values: Dict[int, int] = {}  # id of a composed node -> the values it stands for

    def compose_node(self, parent, index):
        if self.check_event(yaml.AliasEvent):  # the anchored node, counted already
            return super().compose_node(parent, index)
        self.depth += 1
        if self.depth > MAX_DEPTH:
            raise _nested_too_deeply()
        node = super().compose_node(parent, index)
        self.depth -= 1
        if isinstance(node, yaml.MappingNode):
            children = [child for pair in node.value for child in pair]
        elif isinstance(node, yaml.SequenceNode):
            children = node.value
        else:
            children = []
        values = 1 + sum(self.values.get(id(child), 1) for child in children)
        if values > MAX_VALUES:
            raise _Unbounded(f"expands its aliases to more than {MAX_VALUES} values")
        self.values[id(node)] = values
        return node


def _one_line(failure: BaseException) -> str:
    text = " ".join(str(failure).split())
    return text or type(failure).__name__


def read_text(path: str, kind: str, missing: str, unreadable: str, limit: int = MAX_TEXT_BYTES) -> str:
    """The UTF-8 text of a regular file of at most `limit` bytes that comes with a checkpoint;
    a missing one is refused with `missing`, one that cannot be read with `unreadable` and the
    cause."""
    try:
        return read_regular(path, limit).decode("utf-8")
    except FileNotFoundError:
        raise NotACheckpoint(path, missing, kind) from None
    except (OSError, UnicodeDecodeError) as failure:
        raise NotACheckpoint(path, f"{unreadable} ({failure_cause(failure)})", kind) from None


def failure_cause(failure: BaseException) -> str:
    """What a failed read says of its cause, in a few words."""
    if isinstance(failure, UnicodeDecodeError):
        return "it is not UTF-8 text"
    if isinstance(failure, OSError) and failure.strerror:
        return failure.strerror
    return type(failure).__name__


class DocumentFault(Exception):
    """A document that does not parse or is past a bound; the message says which, as a
    predicate of the file ("is not valid JSON (...)")."""


def parse_json(text: Union[str, bytes]) -> Any:
    """The parsed document, or DocumentFault."""
    try:
        document = json.loads(text)
        _check_depth(document)
    except (_Unbounded, RecursionError) as failure:
        raise DocumentFault(str(failure) if isinstance(failure, _Unbounded) else str(_nested_too_deeply())) from None
    except ValueError as failure:  # UnicodeDecodeError among them
        raise DocumentFault(f"is not valid JSON ({_one_line(failure)})") from None
    return document


def read_json(text: Union[str, bytes], path: str, kind: str, name: str) -> Any:
    """The parsed document; `name` is how the refusal names the file, after `path`."""
    try:
        return parse_json(text)
    except DocumentFault as failure:
        raise NotACheckpoint(path, f"{name} {failure}", kind) from None


def read_yaml(text: Union[str, bytes], path: str, kind: str, name: str) -> Any:
    """The parsed document, as the safe loader gives it; `name` is how the refusal names the
    file, after `path`."""
    loader = None
    try:
        loader = _BoundedLoader(text)  # reads the text's encoding already
        return loader.get_single_data()
    except (_Unbounded, RecursionError) as failure:
        reason = str(failure) if isinstance(failure, _Unbounded) else str(_nested_too_deeply())
        raise NotACheckpoint(path, f"{name} {reason}", kind) from None
    except yaml.YAMLError as failure:
        raise NotACheckpoint(path, f"{name} is not valid YAML ({_one_line(failure)})", kind) from None
    finally:
        if loader is not None:
            loader.dispose()
