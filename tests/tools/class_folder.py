"""A test class's temporary folder, removed after its last test (or after a set-up that failed
half-way, which a tearDownClass would not see)."""
from __future__ import annotations

import shutil
import tempfile
import unittest
from typing import Optional, Type


def class_folder(test_class: Type[unittest.TestCase], prefix: Optional[str] = None) -> str:
    folder = tempfile.mkdtemp(prefix=prefix)
    test_class.addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder
