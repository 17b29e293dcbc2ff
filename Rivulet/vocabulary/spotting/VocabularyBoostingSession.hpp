// Custom-vocabulary boosting for a recognizer: a loaded vocabulary, the CTC keyword spotter
// over a CTC model set and the vocabulary rescorer, built once and asked to rescore each
// transcript with the audio it came from. Immutable; rescoring may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Rivulet/asr/TranscriptRescorer.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"

namespace rivulet {

class VocabularyBoostingSession : public TranscriptRescorer {
 public:
  // The spotter's blank is one past the CTC vocabulary; the similarity floor and weight
  // follow the vocabulary's size; the tokenizer is read from the folder the models were
  // loaded from; no configuration means VocabularyRescorerConfig::defaults(). Throws
  // CtcTokenizerError when that folder holds no usable tokenizer; nothing is built then.
  static std::shared_ptr<const VocabularyBoostingSession> create(
      CustomVocabularyContext vocabulary, std::shared_ptr<const CtcModels> ctcModels,
      std::optional<VocabularyRescorerConfig> config = std::nullopt);

  // The configuration the unified recognizers use: adaptive weights, rescue floors 0.3 and
  // 0.5, the taper pivot and exponent from RIVL_CBW_TAPER_PIVOT and RIVL_CBW_TAPER_EXP (1,
  // 2.0) and the rescue from RIVL_SPOTTER_RESCUE (on). Read once, on first use.
  static const VocabularyRescorerConfig& itnDefaultConfig();
  // The same configuration read from the environment now.
  static VocabularyRescorerConfig itnConfigFromEnvironment();

  // The transcript rescored against the CTC table of `samples`: nothing when there are no
  // timings or samples, the spotter fails (logged) or gives no frames, or nothing was
  // replaced. Never throws.
  std::optional<RescoreOutput> rescore(const std::string& text, const std::vector<TokenTiming>& tokenTimings,
                                       std::span<const float> samples) const;

  std::int64_t termCount() const override { return static_cast<std::int64_t>(vocabulary_.terms.size()); }
  std::optional<TranscriptRescoring> rescoreTranscript(const std::string& text,
                                                       const std::vector<TokenTiming>& tokenTimings,
                                                       std::span<const float> samples) const override;

  const CustomVocabularyContext& vocabulary() const { return vocabulary_; }
  // The larger of the vocabulary's own floor and its size tier's.
  float similarityFloor() const;
  float cbw() const { return vocabSizeConfig_.cbw; }

  // Use create().
  VocabularyBoostingSession(CustomVocabularyContext vocabulary,
                            std::shared_ptr<const CtcKeywordSpotter> spotter, VocabularyRescorer rescorer);

 private:
  AppLogger logger_{"VocabBoosting"};
  CustomVocabularyContext vocabulary_;
  std::shared_ptr<const CtcKeywordSpotter> spotter_;
  VocabularyRescorer rescorer_;
  ContextBiasingConstants::VocabSizeConfig vocabSizeConfig_;
};

}  // namespace rivulet
