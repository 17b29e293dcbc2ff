"""NeuTTS: the publisher's language-model backbone and NeuCodec decoder in the engine's models."""
