"""The failures a user can act on, each naming the file or tensor at fault."""
from __future__ import annotations

from typing import Sequence

import torch


class ConversionError(Exception):
    """Base of every refusal; the message is meant for the user as it stands."""


# How refusals of the Parakeet converters name what they expected.
PARAKEET_KIND = "a Parakeet checkpoint (.nemo archive)"


class NotACheckpoint(ConversionError):
    def __init__(self, path: str, reason: str, kind: str = PARAKEET_KIND) -> None:
        super().__init__(f"{path} is not {kind}: {reason}")


class UnsupportedModel(ConversionError):
    def __init__(self, what: str) -> None:
        super().__init__(f"unsupported model: {what}")


class MissingTensor(ConversionError):
    def __init__(self, key: str) -> None:
        super().__init__(f"the checkpoint has no tensor '{key}'")
        self.key = key


class ShapeMismatch(ConversionError):
    def __init__(self, key: str, expected: Sequence[int], actual: Sequence[int]) -> None:
        super().__init__(
            f"tensor '{key}' has shape {list(actual)}, expected {list(expected)}"
        )
        self.key = key


class StoredType(ConversionError):
    """A tensor of whole numbers or truth values where the network takes a weight: cast, it
    would pass for one."""

    def __init__(self, key: str, dtype: torch.dtype) -> None:
        super().__init__(f"tensor '{key}' holds {str(dtype).replace('torch.', '')}, not floating-point values")
        self.key = key


class OutputError(ConversionError):
    """Writing the model folder failed (full disk, permissions, existing folder)."""


class UnsafeVocabulary(ConversionError):
    """A vocabulary piece the recognizer could emit holds a control character: text typed
    into the user's window must never carry escapes, line breaks or direction overrides
    the user did not dictate."""

    def __init__(self, where: str, piece: str, character: str) -> None:
        super().__init__(f"{where} holds the piece {piece!r} with the control character "
                         f"U+{ord(character):04X}; such a vocabulary is refused")


class BrokenFile(ConversionError):
    """A file that cannot be what any kind of checkpoint needs it to be (a config.json that
    does not parse, a pipe): the refusal names the file and its fault, not a kind it is not."""

    def __init__(self, path: str, fault: str) -> None:
        super().__init__(f"{path} {fault}")


class NonFiniteWeight(ConversionError):
    """A weight holding NaN or an infinity, which no trained network does and every output
    computed from it would carry. The message names the tensor; the command line adds the
    checkpoint it comes from."""

    def __init__(self, key: str) -> None:
        super().__init__(f"tensor '{key}' holds values that are not finite (NaN or infinity)")
        self.key = key
