"""LuxTTS: the publisher's distilled flow-matching model (model.pt) in the engine's stages."""
