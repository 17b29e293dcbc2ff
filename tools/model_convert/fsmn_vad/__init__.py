"""The FSMN voice-activity detector."""
