"""The Paraformer recognizer."""
