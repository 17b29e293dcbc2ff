// The interface of the segmenting stage: cuts a decoded window into timed segments, says
// where the next window starts, and adds word timings to segments. Implementations are
// thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/decoding/DecodingResult.hpp"
#include "Susurra/results/TranscriptionSegment.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

// The next window's first sample, and the window's segments (absent: judged silent).
using SeekPointAndSegments = std::pair<std::int64_t, std::optional<std::vector<TranscriptionSegment>>>;

class SegmentSeeking {
 public:
  virtual ~SegmentSeeking() = default;

  // `specialToken` is accepted and not read: the bound of text ids comes from the tokenizer.
  virtual SeekPointAndSegments findSeekPointAndSegments(
      const DecodingResult& decodingResult, const DecodingOptions& options, std::int64_t allSegmentsCount,
      std::int64_t currentSeek, std::int64_t segmentSize, std::int64_t sampleRate, std::int64_t timeToken,
      std::int64_t specialToken, const WhisperTokenizer& tokenizer) = 0;

  // The segments with `words` set, aligned through the window's alignment weights (one row
  // per decoded token, one column per 20 ms frame). Throws WhisperError(segmentingFailed).
  virtual std::optional<std::vector<TranscriptionSegment>> addWordTimestamps(
      const std::vector<TranscriptionSegment>& segments, const platform::MultiArray& alignmentWeights,
      const WhisperTokenizer& tokenizer, std::int64_t seek, std::int64_t segmentSize,
      const std::string& prependPunctuations, const std::string& appendPunctuations,
      float lastSpeechTimestamp, const DecodingOptions& options, const TranscriptionTimings& timings) = 0;
};

}  // namespace susurra
