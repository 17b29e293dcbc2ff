"""The CAM++ speaker embedder."""
