"""Converts Parakeet TDT checkpoints into the compiled model folders the recognizer loads."""
