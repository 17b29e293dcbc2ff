// Writes a transcription result as WebVTT subtitles: one cue per word where a segment has words, else one per
// segment. Immutable after construction; thread-safe.
#pragma once

#include <string>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra {

class WriteVTT : public FolderResultWriter {
 public:
  using FolderResultWriter::FolderResultWriter;

  WriteOutcome write(const TranscriptionResult& result, const std::string& name,
                     const WriterOptions* options = nullptr) override;
};

}  // namespace susurra
