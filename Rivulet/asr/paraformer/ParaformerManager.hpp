// The Paraformer recognizer: 16 kHz mono audio, from a file or as samples, into text or into
// timed words. Preprocessor, encoder, CIF weights, integrate-and-fire, one decoder pass over
// all tokens, then the best piece per token. At most 512 feature frames and 128 tokens are
// recognized; longer input is cut with a warning.
//
// Thread-safe: calls keep their state to themselves and the models' predictions are
// thread-safe. Errors: ASRError(processingFailed) when a model answers without, or with a
// malformed, expected output; model, array and file-conversion errors pass through.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/ParaformerModels.hpp"
#include "Rivulet/asr/paraformer/TimestampedSegment.hpp"

namespace rivulet {

class ParaformerManager {
 public:
  // Throws ASRError(processingFailed) when a model of the set is missing.
  explicit ParaformerManager(ParaformerModels models);
  // A manager over ParaformerModels::downloadAndLoad.
  static ParaformerManager load(ParaformerPrecision precision, const ProgressHandler& progressHandler = {},
                                std::stop_token stop = {});

  std::string transcribe(const std::filesystem::path& audioFile) const;
  std::string transcribe(const std::vector<float>& audio) const;
  std::vector<TimestampedSegment> transcribeWithTimestamps(const std::filesystem::path& audioFile) const;
  std::vector<TimestampedSegment> transcribeWithTimestamps(const std::vector<float>& audio) const;

  const ParaformerModels& models() const { return models_; }

 private:
  struct Decoded;
  Decoded run(const std::vector<float>& audio) const;
  // The non-empty pieces of the fired tokens, in order; ids 0 to 2 say nothing.
  std::vector<std::string> pieces(const Decoded& decoded) const;

  ParaformerModels models_;
};

}  // namespace rivulet
