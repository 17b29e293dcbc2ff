"""The speaker-diarization models: segmentation, filter bank, speaker embedding and PLDA."""
