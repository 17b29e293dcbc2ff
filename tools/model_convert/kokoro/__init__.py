"""The Kokoro 82M synthesizer: its published .pth checkpoint into the engine's seven stages."""
