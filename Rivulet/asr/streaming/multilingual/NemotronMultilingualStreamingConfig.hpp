// The multilingual streaming model's geometry, decoder sizes and prompt table: built in,
// or read from a model folder's "metadata.json". Maps a language code to the prompt id
// that steers the encoder towards that language. Plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rivulet {

struct NemotronMultilingualStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  std::int64_t chunkMelFrames = 112;  // new 10 ms mel frames per chunk
  std::int64_t chunkMs = 1120;
  std::int64_t preEncodeCache = 9;  // mel frames of the previous chunk put in front
  std::int64_t totalMelFrames = 121;
  std::int64_t vocabSize = 13087;  // without the blank
  std::int64_t blankIdx = 13087;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 56, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};
  std::int64_t numPrompts = 128;
  std::int64_t defaultPromptId = 101;
  std::map<std::string, std::int64_t> promptDictionary{{"auto", 101}};
  std::set<std::int64_t> langTagTokenIds{};

  std::int64_t chunkSamples() const { return chunkMelFrames * 160; }

  // Reads "metadata.json": a value counts only with the field's type (integral numbers,
  // arrays of them, an object of them), anything else takes the default; the defaults of
  // "chunk_ms" (chunk_mel_frames x 10), "total_mel_frames" (chunk_mel_frames + 9) and
  // "blank_idx" (vocab_size) follow the values read. Throws StreamingAsrError
  // (unreadableFile, invalidMetadata: not JSON, or a value the recognizer cannot work
  // with, such as a frame count below 1 or an id outside 32 bits) and
  // ASRError(processingFailed) "Invalid multilingual metadata.json format" when the top
  // level is not an object.
  static NemotronMultilingualStreamingConfig fromFile(const std::filesystem::path& path);

  // The prompt id of `language`: the code as given, with "_" made "-", as "ll-RR", then the
  // base language alone; the default prompt id when absent, empty or unknown.
  std::int64_t promptId(const std::optional<std::string>& language) const;
};

}  // namespace rivulet
