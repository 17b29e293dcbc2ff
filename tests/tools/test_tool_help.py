"""The tools in this folder as a user runs them: --help explains and writes nothing, an
unknown option is refused (status 2) before any work starts."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = sorted(name for name in os.listdir(HERE) if name.startswith("write_") and name.endswith(".py"))


def run(tool: str, *arguments: str, cwd: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, os.path.join(HERE, tool), *arguments], cwd=cwd,
                          capture_output=True, text=True, timeout=300)


class ToolHelpTest(unittest.TestCase):
    def test_help_explains_and_writes_nothing(self):
        self.assertGreaterEqual(len(TOOLS), 6)
        for tool in TOOLS:
            with self.subTest(tool=tool), tempfile.TemporaryDirectory() as scratch:
                result = run(tool, "--help", cwd=scratch)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("usage: "), result.stdout)
                self.assertEqual(os.listdir(scratch), [])

    def test_an_unknown_option_is_refused_before_any_work(self):
        for tool in TOOLS:
            with self.subTest(tool=tool), tempfile.TemporaryDirectory() as scratch:
                result = run(tool, os.path.join(scratch, "out"), "--frobnicate", cwd=scratch)
                self.assertEqual(result.returncode, 2, result.stderr)
                # A tool with required options names those first; it still starts nothing.
                self.assertRegex(result.stderr, r"unrecognized arguments: .*--frobnicate|"
                                                r"the following arguments are required")
                self.assertEqual(os.listdir(scratch), [])


class ReadmeWriterTest(unittest.TestCase):
    def test_the_synthesis_writer_runs_from_a_shell_into_the_engines_folder(self):
        # As the README says to run it: no PYTHONPATH, the cache the engines read by default.
        with tempfile.TemporaryDirectory() as scratch:
            environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            environment["XDG_CACHE_HOME"] = os.path.join(scratch, "cache")
            result = subprocess.run([sys.executable, os.path.join(HERE, "write_synthetic_tts.py"),
                                     os.path.join(scratch, "tts")], cwd=scratch, env=environment,
                                    capture_output=True, text=True, timeout=600)
            self.assertEqual(result.returncode, 0, result.stderr)
            models = os.path.join(scratch, "cache", "rivulet", "Models")
            for name in ("kokoro-82m-coreml/ANE/vocab.json", "kokoro-82m-coreml/ANE/af_heart.bin",
                         "styletts2/text_encoder_fp16.mlmodelc", "kokoro/g2p_vocab.json",
                         "kokoro/G2PEncoder.mlmodelc", "kokoro/G2PDecoder.mlmodelc", "kokoro/us_lexicon_cache.json"):
                self.assertTrue(os.path.exists(os.path.join(models, name)), name)
            self.assertEqual(sorted(os.listdir(scratch)), ["cache", "tts"])


if __name__ == "__main__":
    unittest.main()
