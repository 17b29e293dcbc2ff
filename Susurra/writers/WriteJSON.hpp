// Writes a transcription result as the pretty-printed JSON of the result, members in their record order.
// Immutable after construction; thread-safe.
#pragma once

#include <string>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra {

class WriteJSON : public FolderResultWriter {
 public:
  using FolderResultWriter::FolderResultWriter;

  WriteOutcome write(const TranscriptionResult& result, const std::string& name,
                     const WriterOptions* options = nullptr) override;
};

}  // namespace susurra
