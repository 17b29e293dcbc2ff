"""Network pieces the StyleTTS-family synthesis checkpoints share (Kokoro, StyleTTS2): the
ALBERT phoneme encoder, the text and prosody predictors, the style-conditioned residual
blocks, the harmonic source and a real-valued short-time Fourier transform, each built from
checked tensors and written so that TorchScript can script it."""
