// The segmenting stage: cuts a window's tokens at timestamp pairs, proposes the next seek
// point, and has WordTimingAligner time the words over the decoder's alignment weights. No
// state; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/seeking/SegmentSeeking.hpp"
#include "Susurra/seeking/WordTimingAligner.hpp"

namespace susurra {

class SegmentSeeker : public SegmentSeeking {
 public:
  SegmentSeeker() = default;

  SeekPointAndSegments findSeekPointAndSegments(const DecodingResult& decodingResult,
                                                const DecodingOptions& options, std::int64_t allSegmentsCount,
                                                std::int64_t currentSeek, std::int64_t segmentSize,
                                                std::int64_t sampleRate, std::int64_t timeToken,
                                                std::int64_t specialToken,
                                                const WhisperTokenizer& tokenizer) override;

  // Throws WhisperError(segmentingFailed) "Invalid shape in alignmentWeights" for weights
  // without dimensions; windows whose tokens make at most one word get empty word lists.
  std::optional<std::vector<TranscriptionSegment>> addWordTimestamps(
      const std::vector<TranscriptionSegment>& segments, const platform::MultiArray& alignmentWeights,
      const WhisperTokenizer& tokenizer, std::int64_t seek, std::int64_t segmentSize,
      const std::string& prependPunctuations, const std::string& appendPunctuations,
      float lastSpeechTimestamp, const DecodingOptions& options,
      const TranscriptionTimings& timings) override;

 private:
  WordTimingAligner aligner_;
};

}  // namespace susurra
