// What the rescorer needs of the CTC keyword spotter: the constrained alignment score of a
// token sequence over a frame window, and the detections of a vocabulary's terms. The spotter
// over the CTC models implements it; implementations must be thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/vocabulary/CtcDecoding.hpp"
#include "Rivulet/vocabulary/CtcModelStore.hpp"
#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"

namespace rivulet {

struct ConstrainedSpot {
  float score = 0;  // best alignment log-probability per non-wildcard token; larger is better
  std::int64_t startFrame = 0;
  std::int64_t endFrame = 0;
};

struct KeywordDetection {
  CustomVocabularyTerm term;
  float score = 0;
  double startTime = 0;  // seconds
  double endTime = 0;
  // Frames of the table searched: the first of the term's first token, one past the last
  // spent in the term, and the table's count.
  std::int64_t startFrame = 0;
  std::int64_t endFrame = 0;
  std::int64_t totalFrames = 0;
};

class KeywordSpotter {
 public:
  virtual ~KeywordSpotter() = default;

  // The model variant whose vocabulary the token ids belong to.
  virtual CtcModelVariant variant() const = 0;

  // The alignment of `tokens` (-1 is a wildcard position) inside the frames from
  // `searchStartFrame` (raised to 0) to `searchEndFrame` (lowered to the frame count). The
  // score is -inf for no tokens, an empty window or fewer frames than tokens. Never throws.
  virtual ConstrainedSpot wordSpotConstrained(const CtcLogProbs& logProbs,
                                              const std::vector<std::int64_t>& tokens,
                                              std::int64_t searchStartFrame,
                                              std::int64_t searchEndFrame) const = 0;

  // Every occurrence of every term (long enough and with token ids) scoring at least
  // `minScore`, lowered by one per token beyond three (-15 when absent). Never throws.
  virtual std::vector<KeywordDetection> spotKeywordsFromLogProbs(const CtcLogProbs& logProbs,
                                                                 double frameDuration,
                                                                 const CustomVocabularyContext& vocabulary,
                                                                 std::optional<float> minScore) const = 0;
};

}  // namespace rivulet
