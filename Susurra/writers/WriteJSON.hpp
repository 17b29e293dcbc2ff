// Writes a transcription result as the pretty-printed JSON of the result, members in their record order.
// Immutable after construction; thread-safe.
#pragma once

#include <string>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra {

class WriteJSON : public ResultWriting {
 public:
  // The folder is neither checked nor created; writing into a missing one fails.
  explicit WriteJSON(std::string outputDir) : outputDir_(std::move(outputDir)) {}

  const std::string& outputDir() const override { return outputDir_; }
  WriteOutcome write(const TranscriptionResult& result, const std::string& name,
                     const WriterOptions* options = nullptr) override;

 private:
  std::string outputDir_;
};

}  // namespace susurra
