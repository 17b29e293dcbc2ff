"""How far a conversion has come, for a caller that shows it (the application's download)."""
from __future__ import annotations

from typing import Callable

# Called with the completed fraction, 0.0 to 1.0, at each step.
Progress = Callable[[float], None]


def silent(_: float) -> None:
    pass
