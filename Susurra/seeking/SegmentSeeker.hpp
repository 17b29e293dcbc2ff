// The segmenting stage: cuts a window's tokens at timestamp pairs, proposes the next seek
// point, and times words by dynamic time warping over the decoder's alignment weights. No
// state; thread-safe.
#pragma once

#include <vector>

#include "Susurra/seeking/SegmentSeeking.hpp"

namespace susurra {

// A monotonic path through the alignment matrix: token row and frame column per step.
struct AlignmentPath {
  std::vector<std::int64_t> textIndices;
  std::vector<std::int64_t> timeIndices;
};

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

  // The cheapest path from the first to the last cell, higher weights costing less. Throws
  // WhisperError(segmentingFailed) "Invalid alignment matrix shape" unless the matrix has two
  // dimensions; an empty matrix gives an empty path.
  virtual AlignmentPath dynamicTimeWarping(const platform::MultiArray& matrix) const;
  // The cheapest of the three moves: 0 diagonal, 1 from above, 2 from the left (ties go left).
  virtual std::pair<double, int> minCostAndTrace(double costDiagonal, double costUp, double costLeft,
                                                 double matrixValue) const;
  virtual AlignmentPath backtrace(const std::vector<std::vector<int>>& traceMatrix) const;
  // Words of the tokens with their in-window times and probabilities.
  virtual std::vector<WordTiming> findAlignment(const std::vector<std::int64_t>& wordTokenIds,
                                                const platform::MultiArray& alignmentWeights,
                                                const std::vector<float>& tokenLogProbs,
                                                const WhisperTokenizer& tokenizer) const;
  // (constrained median, maximum) word durations.
  virtual std::pair<float, float> calculateWordDurationConstraints(
      const std::vector<WordTiming>& alignment) const;
  virtual std::vector<WordTiming> truncateLongWordsAtSentenceBoundaries(std::vector<WordTiming> alignment,
                                                                        float maxDuration) const;
  virtual std::vector<WordTiming> mergePunctuations(const std::vector<WordTiming>& alignment,
                                                    const std::string& prepended,
                                                    const std::string& appended) const;
  virtual std::vector<TranscriptionSegment> updateSegmentsWithWordTimings(
      std::vector<TranscriptionSegment> segments, const std::vector<WordTiming>& mergedAlignment,
      std::int64_t seek, float lastSpeechTimestamp, float constrainedMedianDuration, float maxDuration,
      const WhisperTokenizer& tokenizer) const;
};

}  // namespace susurra
