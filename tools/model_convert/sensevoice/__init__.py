"""The SenseVoice recognizer."""
