"""`cmake --install` as a user runs it: the application menu's entry passes the desktop's own
validator and starts the installed executable, and the icon it names is there at every
hicolor size, each PNG as large as its folder says."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

SIZES = [16, 22, 24, 32, 48, 64, 96, 128, 256, 512]


def png_size(path: str) -> tuple[int, int]:
    with open(path, "rb") as png:
        header = png.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise AssertionError(f"{path} is no PNG")
    return struct.unpack(">II", header[16:24])


def entry_values(path: str) -> dict[str, str]:
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            if "=" in line:
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


class InstalledDesktopEntryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quedra-install-")
        # A prefix with a space: the entry must still start the executable.
        cls.prefix = os.path.join(cls.scratch, "my apps")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["QUEDRA_BUILD_DIR"], "--prefix",
                        cls.prefix], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_entry_is_valid_and_starts_the_installed_executable(self):
        entry = os.path.join(self.prefix, "share", "applications", "quedra.desktop")
        validator = shutil.which("desktop-file-validate")
        self.assertIsNotNone(validator, "desktop-file-validate (desktop-file-utils) is not installed")
        checked = subprocess.run([validator, entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "", "no warning either")
        values = entry_values(entry)
        executable = os.path.join(self.prefix, "bin", "quedra")
        self.assertEqual(values["Exec"], f'"{executable}"')
        self.assertEqual(values["TryExec"], executable)
        self.assertTrue(os.access(executable, os.X_OK))
        self.assertEqual(values["Icon"], "quedra")
        # The running application names itself after the entry (its desktop file name).
        self.assertEqual(values["StartupWMClass"], "quedra")

    def test_the_icon_is_there_at_every_hicolor_size(self):
        for size in SIZES:
            with self.subTest(size=size):
                icon = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", "quedra.png")
                self.assertEqual(png_size(icon), (size, size))


if __name__ == "__main__":
    unittest.main()
