// The FSMN voice-activity detector: speech segments in milliseconds from a whole recording,
// scored in 10 ms frames by its model pair and decided by a fixed rule (Rivulet/vad/fsmn/
// detail/FsmnDecision). Long audio is scored in chunks of 488320 samples whose frames are
// joined into one sequence. Thread-safe: one detection at a time per manager.
#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <vector>

#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"
#include "Rivulet/vad/fsmn/FsmnVadSegment.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class FsmnVadManager {
 public:
  explicit FsmnVadManager(FsmnVadModels models);
  static FsmnVadManager load(const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

  FsmnVadManager(FsmnVadManager&&) = delete;

  // The file read whole at 16 kHz mono, then as below. Audio errors pass through.
  std::vector<FsmnVadSegment> detect(const std::filesystem::path& audioFile);
  // Throws ASRError::processingFailed when a model output is missing, and the models' own
  // errors; a failure in any chunk ends the call without a partial result.
  std::vector<FsmnVadSegment> detect(std::span<const float> audio);

 private:
  std::vector<float> silenceProbabilities(std::span<const float> audio) QUEDRA_REQUIRES(operation_);
  std::vector<float> chunkSilence(std::span<const float> chunk) QUEDRA_REQUIRES(operation_);

  const FsmnVadModels models_;
  platform::Mutex operation_;
};

}  // namespace rivulet
