"""Which converter a checkpoint goes to: read from the file where it can be, else named."""
from __future__ import annotations

import io
import os
import tarfile
import tempfile
import unittest
from unittest import mock

import yaml

from model_convert import cli


def write_archive(path: str, config: dict) -> None:
    with tarfile.open(path, "w") as archive:
        for name, data in (("./model_config.yaml", yaml.safe_dump(config).encode()),
                           ("./model_weights.ckpt", b"not read when choosing")):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))


class KindChoice(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        claimed = cli.Kind("claimed", cli.is_archive, cli.default_models_dir, lambda *a, **k: "",
                           lambda args: {}, lambda config: config.get("target") == "Claimed")
        self.kinds = mock.patch.object(cli, "KINDS", (claimed,) + cli.KINDS)
        self.kinds.start()
        self.addCleanup(self.kinds.stop)
        self.addCleanup(self.folder.cleanup)

    def path(self, name: str) -> str:
        return os.path.join(self.root, name)

    def test_the_file_decides_unless_a_kind_is_named(self) -> None:
        write_archive(self.path("claimed.nemo"), {"target": "Claimed"})
        write_archive(self.path("other.nemo"), {"target": "Other"})
        with open(self.path("broken.nemo"), "wb") as f:
            f.write(b"\x00" * 1024)
        cases = [
            ("claimed.nemo", None, "claimed"),
            ("other.nemo", None, cli.NAMES.parakeet),   # no kind claims its config
            ("broken.nemo", None, cli.NAMES.parakeet),  # the catch-all refuses it with the reason
            ("missing.nemo", None, cli.NAMES.parakeet),
            ("silero_vad.onnx", None, cli.NAMES.sileroVad),
            ("claimed.nemo", cli.NAMES.ctc, cli.NAMES.ctc),
            ("claimed.nemo", cli.NAMES.parakeet, cli.NAMES.parakeet),
        ]
        for name, named, expected in cases:
            with self.subTest(name=name, named=named):
                self.assertEqual(cli.choose_kind(self.path(name), named).name, expected)

    def test_the_command_line_refuses_contradicting_kinds(self) -> None:
        with mock.patch("sys.stderr", io.StringIO()) as err, self.assertRaises(SystemExit) as exit:
            cli.main([self.path("x.nemo"), "--ctc", "--kind", cli.NAMES.whisper])
        self.assertEqual(exit.exception.code, 2)
        self.assertIn("--ctc names the kind ctc", err.getvalue())
        with mock.patch("sys.stderr", io.StringIO()), self.assertRaises(SystemExit) as exit:
            cli.main([self.path("x.nemo"), "--kind", "no-such-kind"])
        self.assertEqual(exit.exception.code, 2)


if __name__ == "__main__":
    unittest.main()
