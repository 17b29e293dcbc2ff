"""StyleTTS2 (the LibriTTS checkpoint): its published .pth into the engine's eight stages."""
