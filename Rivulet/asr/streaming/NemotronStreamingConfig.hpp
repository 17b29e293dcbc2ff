// The geometry of an English cache-aware streaming model: built in (2240 ms chunks) or
// read from a model folder's "metadata.json". A plain value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace rivulet {

struct NemotronStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  std::int64_t chunkMelFrames = 224;  // new mel frames per chunk, 10 ms each
  // Mel frames of a stream's first chunk: one frame plus whole encoder frames, one encoder
  // frame fewer than a chunk (8 mel frames each), as the publisher's streaming starts.
  std::int64_t firstChunkMelFrames = 217;
  std::int64_t chunkMs = 2240;
  std::int64_t preEncodeCache = 9;    // mel frames of the previous chunk placed first
  std::int64_t totalMelFrames = 233;  // mel frames the encoder takes per chunk
  std::int64_t vocabSize = 1024;
  std::int64_t blankIdx = 1024;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 70, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};

  std::int64_t chunkSamples() const { return chunkMelFrames * 160; }
  // Samples of a stream's first chunk (its last mel frame is centred on its end).
  std::int64_t firstChunkSamples() const { return (firstChunkMelFrames - 1) * 160; }

  // The built-in geometry for chunks of `chunkMs` (frames chunkMs / 10, plus the cache).
  static NemotronStreamingConfig forChunkMs(std::int64_t chunkMs);

  // Reads "metadata.json". Keys are looked up independently; a value of the wrong type
  // counts as absent. Absent chunk keys follow from the chunk length asked for (the
  // built-in 2240 ms without one), so the frame counts always agree with each other:
  // chunk_ms from chunk_mel_frames or the request, chunk_mel_frames = chunk_ms / 10,
  // total_mel_frames = chunk_mel_frames + pre_encode_cache, first_chunk_mel_frames =
  // chunk_mel_frames - 7.
  //
  // Throws StreamingAsrError(unreadableFile) for a missing or unreadable file,
  // ASRError(processingFailed, "Invalid metadata.json format") when it is not a JSON
  // object, and StreamingAsrError(invalidMetadata) for values the recognizer cannot run
  // with (non-positive or oversized frame counts and shapes, chunks shorter than two hops
  // of the front end's transform).
  static NemotronStreamingConfig fromFile(const std::filesystem::path& path,
                                          std::optional<std::int64_t> requestedChunkMs = std::nullopt);

  friend bool operator==(const NemotronStreamingConfig&, const NemotronStreamingConfig&) = default;
};

}  // namespace rivulet
