"""The LS-EEND streaming diarizer."""
