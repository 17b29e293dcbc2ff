"""Binding a module's attributes to the members of a namespace: the contract's feature names a
stage reads and writes, or the settings it computes with. TorchScript reads module
attributes, not globals, so each stage keeps them as its own."""
from __future__ import annotations

from typing import Any


def bind_attributes(module: Any, source: Any, **members: str) -> None:
    """Sets each keyword as an attribute of `module`, its value the member of `source` the
    keyword's value names, in the order given (the order the scripted module lists them in)."""
    for attribute, member in members.items():
        setattr(module, attribute, getattr(source, member))
