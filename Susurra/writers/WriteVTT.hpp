// Writes a transcription result as WebVTT subtitles: one cue per word where a segment has words, else one per
// segment. Immutable after construction; thread-safe.
#pragma once

#include <string>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra {

class WriteVTT : public ResultWriting {
 public:
  // The folder is neither checked nor created; writing into a missing one fails.
  explicit WriteVTT(std::string outputDir) : outputDir_(std::move(outputDir)) {}

  const std::string& outputDir() const override { return outputDir_; }
  WriteOutcome write(const TranscriptionResult& result, const std::string& name,
                     const WriterOptions* options = nullptr) override;

 private:
  std::string outputDir_;
};

}  // namespace susurra
