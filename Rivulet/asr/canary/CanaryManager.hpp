// Canary transcription: audio is cut into 15 s windows that overlap by 3 s; each window
// runs through the preprocessor and the encoder and is decoded greedily one token at a time
// over a fixed-length token buffer that starts with a prompt, until the set's end token. The windows' token
// streams are joined on their longest shared run, and the ids become text through the vocabulary.
//
// Thread-safe: transcriptions run one at a time; each is independent of the ones before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Rivulet/asr/canary/CanaryModels.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class CanaryManager {
 public:
  // With the set's own prompt, or another one.
  explicit CanaryManager(CanaryModels models);
  CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt);

  // Downloads what is missing, loads, and uses the set's English transcription prompt.
  static std::unique_ptr<CanaryManager> load(CanaryPrecision precision,
                                             const ProgressHandler& progressHandler,
                                             std::stop_token stop = {});

  // Reads and resamples the file to 16 kHz mono, then transcribes it.
  std::string transcribe(const std::filesystem::path& audioFile);
  // Throws ASRError(processingFailed) naming a model output that is missing, and the
  // models' errors; no partial text then.
  std::string transcribe(std::span<const float> audio);

  // `prefix` followed by `suffix` without its part up to the end of the longest run the two
  // share within `windowTokens` of the seam; plain concatenation when that run is shorter
  // than `minMatch`.
  static std::vector<std::int32_t> mergeTokenStreams(const std::vector<std::int32_t>& prefix,
                                                     const std::vector<std::int32_t>& suffix,
                                                     std::size_t windowTokens, std::size_t minMatch);
  // Pieces joined, word marks as spaces, "<|...|>" tags removed, trimmed.
  std::string detokenize(const std::vector<std::int32_t>& ids) const;

 private:
  struct Encoded {
    platform::MultiArray encoder;
    std::int64_t length;
  };
  std::vector<std::int32_t> transcribeWindow(std::span<const float> audio) QUEDRA_REQUIRES(mutex_);
  std::pair<platform::MultiArray, platform::MultiArray> runPreprocessor(std::span<const float> audio)
      QUEDRA_REQUIRES(mutex_);
  Encoded runEncoder(const platform::MultiArray& mel, const platform::MultiArray& melLength)
      QUEDRA_REQUIRES(mutex_);
  std::vector<std::int32_t> greedyDecode(const platform::MultiArray& embeddings,
                                         const platform::MultiArray& encoderMask) QUEDRA_REQUIRES(mutex_);

  AppLogger logger_{"CanaryManager"};
  const CanaryModels models_;
  const std::vector<std::int32_t> prompt_;
  platform::Mutex mutex_;
};

}  // namespace rivulet
