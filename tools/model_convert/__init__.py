"""Converts public Parakeet TDT and Whisper checkpoints into the compiled model folders the recognizers load."""
