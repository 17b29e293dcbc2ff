// The CTC keyword spotter: 16 kHz mono audio through a CtcModels set into per-frame CTC
// log-probabilities, and the search for a vocabulary's terms in such a table.
//
// The models always see one 240000-sample (15 s) window: shorter audio is zero-padded and
// the frames past it cut off; longer audio runs as windows 2 s apart in overlap, one after
// another, whose tables are joined (CtcLogProbWindows).
//
// Immutable; the models are shared read-only, so one spotter may serve several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/KeywordSpotter.hpp"
#include "Rivulet/vocabulary/spotting/CtcLogProbWindows.hpp"
#include "Rivulet/vocabulary/spotting/CtcModels.hpp"

namespace rivulet {

class CtcKeywordSpotter : public KeywordSpotter {
 public:
  using CtcLogProbResult = CtcLogProbWindows::CtcLogProbResult;

  struct SpotKeywordsResult {
    std::vector<KeywordDetection> detections;  // by term in vocabulary order, then by start
    CtcLogProbs logProbs;                      // the table searched
    double frameDuration = 0;
    std::int64_t totalFrames = 0;
  };

  // `blankId` is the blank's index on the encoder's class axis.
  CtcKeywordSpotter(std::shared_ptr<const CtcModels> models, std::int64_t blankId);

  std::int64_t blankId() const { return blankId_; }
  CtcModelVariant variant() const override { return models_->variant; }

  // The table of `samples` (one window up to 240000 samples, else overlapping windows) and
  // every occurrence of the vocabulary's terms in it. No samples, or no frames: an empty
  // result without detections. Throws ASRError::processingFailed for a model answer of the
  // wrong form, and the models' own errors.
  SpotKeywordsResult spotKeywordsWithLogProbs(std::span<const float> samples,
                                              const CustomVocabularyContext& vocabulary,
                                              std::optional<float> minScore) const;
  // The same search on a table already computed. Never throws.
  SpotKeywordsResult spotKeywords(const CtcLogProbs& logProbs, double frameDuration,
                                  const CustomVocabularyContext& vocabulary,
                                  std::optional<float> minScore) const;

  ConstrainedSpot wordSpotConstrained(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                                      std::int64_t searchStartFrame,
                                      std::int64_t searchEndFrame) const override;
  std::vector<KeywordDetection> spotKeywordsFromLogProbs(const CtcLogProbs& logProbs, double frameDuration,
                                                         const CustomVocabularyContext& vocabulary,
                                                         std::optional<float> minScore) const override;

  // One window over the first 240000 samples at most, its frames cut back to the real audio.
  CtcLogProbResult computeWithStagedModels(std::span<const float> samples) const;
  // Overlapping windows, one after another; the first failing window's error ends it.
  CtcLogProbResult computeLogProbsChunked(std::span<const float> samples) const;

 private:
  AppLogger logger_{"CtcKeywordSpotter"};
  std::shared_ptr<const CtcModels> models_;
  std::int64_t blankId_;
};

}  // namespace rivulet
