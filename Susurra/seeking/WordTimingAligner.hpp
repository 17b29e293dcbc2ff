// Word timings for a window's segments: dynamic time warping over the decoder's alignment
// weights, word grouping, punctuation merges and the duration rules. No state; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Susurra/results/TranscriptionSegment.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"
#include "platform/ml/MultiArray.hpp"

namespace susurra {

// A monotonic path through the alignment matrix: token row and frame column per step.
struct AlignmentPath {
  std::vector<std::int64_t> textIndices;
  std::vector<std::int64_t> timeIndices;
};

class WordTimingAligner {
 public:
  // The segments with `words` set, aligned through the window's alignment weights (one row
  // per decoded token, one column per 20 ms frame). Throws WhisperError(segmentingFailed)
  // "Invalid shape in alignmentWeights" for weights without dimensions; windows whose
  // tokens make at most one word get empty word lists.
  std::vector<TranscriptionSegment> addWordTimestamps(const std::vector<TranscriptionSegment>& segments,
                                                      const platform::MultiArray& alignmentWeights,
                                                      const WhisperTokenizer& tokenizer, std::int64_t seek,
                                                      const std::string& prependPunctuations,
                                                      const std::string& appendPunctuations,
                                                      float lastSpeechTimestamp) const;

  // The cheapest path from the first to the last cell, higher weights costing less. Throws
  // WhisperError(segmentingFailed) "Invalid alignment matrix shape" unless the matrix has two
  // dimensions; an empty matrix gives an empty path.
  AlignmentPath dynamicTimeWarping(const platform::MultiArray& matrix) const;
  // The cheapest of the three moves: 0 diagonal, 1 from above, 2 from the left (ties go left).
  std::pair<double, int> minCostAndTrace(double costDiagonal, double costUp, double costLeft,
                                         double matrixValue) const;
  AlignmentPath backtrace(const std::vector<std::vector<int>>& traceMatrix) const;
  // Words of the tokens with their in-window times and probabilities.
  std::vector<WordTiming> findAlignment(const std::vector<std::int64_t>& wordTokenIds,
                                        const platform::MultiArray& alignmentWeights,
                                        const std::vector<float>& tokenLogProbs,
                                        const WhisperTokenizer& tokenizer) const;
  // (constrained median, maximum) word durations.
  std::pair<float, float> calculateWordDurationConstraints(const std::vector<WordTiming>& alignment) const;
  std::vector<WordTiming> truncateLongWordsAtSentenceBoundaries(std::vector<WordTiming> alignment,
                                                                float maxDuration) const;
  std::vector<WordTiming> mergePunctuations(const std::vector<WordTiming>& alignment,
                                            const std::string& prepended, const std::string& appended) const;
  std::vector<TranscriptionSegment> updateSegmentsWithWordTimings(
      std::vector<TranscriptionSegment> segments, const std::vector<WordTiming>& mergedAlignment,
      std::int64_t seek, float lastSpeechTimestamp, float constrainedMedianDuration, float maxDuration,
      const WhisperTokenizer& tokenizer) const;
};

}  // namespace susurra
