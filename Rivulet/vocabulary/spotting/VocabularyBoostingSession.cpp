/*
 * Corrects a finished transcript towards a custom vocabulary by scoring its words against the
 * audio. create builds the keyword spotter, tokenizer and rescorer from one model set; rescore
 * then runs the spotter over the samples and hands its log-probabilities, with the word timings,
 * to the rescorer. rescoreTranscript reduces that outcome to the new text and two term lists.
 * Failures while spotting or rescoring are logged and give no result, so the caller keeps its own
 * text.
 */
#include "Rivulet/vocabulary/spotting/VocabularyBoostingSession.hpp"

#include <algorithm>

#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"

namespace rivulet {
namespace {

// Words are scored over half a second beyond their own span on each side.
constexpr double kMarginSeconds = 0.5;

}  // namespace

// The environment can change the taper pivot, the taper exponent and the spotter rescue switch;
// the value after each value_or applies when the reader yields nothing. The other settings here
// are fixed.
VocabularyRescorerConfig VocabularyBoostingSession::itnConfigFromEnvironment() {
  VocabularyRescorerConfig config;
  config.useAdaptiveThresholds = true;
  config.referenceTokenCount = 3;
  config.shortTermCbwTaperPivot = ContextBiasingConstants::envInt("RIVL_CBW_TAPER_PIVOT").value_or(1);
  config.shortTermCbwTaperExponent = ContextBiasingConstants::envFloat("RIVL_CBW_TAPER_EXP").value_or(2.0f);
  config.spotterRescueMinSimilarity = 0.3f;
  config.spotterRescueMultiWordMinSimilarity = 0.5f;
  config.spotterRescueEnabled = ContextBiasingConstants::envBool("RIVL_SPOTTER_RESCUE").value_or(true);
  return config;
}

// The size-based settings are computed from the member because the parameter has already been
// moved from. Members are initialised in declaration order, so vocabulary_ has to be declared
// before vocabSizeConfig_.
VocabularyBoostingSession::VocabularyBoostingSession(CustomVocabularyContext vocabulary,
                                                     std::shared_ptr<const CtcKeywordSpotter> spotter,
                                                     VocabularyRescorer rescorer)
    : vocabulary_(std::move(vocabulary)),
      spotter_(std::move(spotter)),
      rescorer_(std::move(rescorer)),
      vocabSizeConfig_(
          ContextBiasingConstants::rescorerConfig(static_cast<std::int64_t>(vocabulary_.terms.size()))) {}

std::shared_ptr<const VocabularyBoostingSession> VocabularyBoostingSession::create(
    CustomVocabularyContext vocabulary, std::shared_ptr<const CtcModels> ctcModels,
    std::optional<VocabularyRescorerConfig> config) {
  // `ctcModels` is dereferenced straight away and must not be null.
  auto spotter = std::make_shared<const CtcKeywordSpotter>(ctcModels, ctcModels->blankId());
  // The token ids must be those of the models in use, so the tokenizer comes from their folder.
  auto tokenizer = CtcTokenizer::load(ctcModels->directory);
  VocabularyRescorer::Parts parts;
  parts.spotter = spotter;
  // This has to be a copy, since the session takes over the original below.
  parts.vocabulary = vocabulary;
  parts.ctcTokenizer = std::move(tokenizer);
  parts.debugMode = false;
  parts.useBKTree = false;
  parts.bkTreeMaxDistance = 3;
  parts.config = config ? *config : VocabularyRescorerConfig::defaults();
  return std::make_shared<const VocabularyBoostingSession>(std::move(vocabulary), std::move(spotter),
                                                           VocabularyRescorer(std::move(parts)));
}

// The environment is read once, on the first call; later changes to it do not alter this
// configuration.
const VocabularyRescorerConfig& VocabularyBoostingSession::itnDefaultConfig() {
  static const VocabularyRescorerConfig config = itnConfigFromEnvironment();
  return config;
}

// The stricter of the two limits wins: a vocabulary asking for 0.5 under a size-based minimum of
// 0.6 is held to 0.6.
float VocabularyBoostingSession::similarityFloor() const {
  return std::max(vocabulary_.minSimilarity, vocabSizeConfig_.minSimilarity);
}

// A result is returned only when the text was changed. Missing timings or samples, a failed step,
// an empty log-probability table and an unmodified text all give nullopt.
std::optional<RescoreOutput> VocabularyBoostingSession::rescore(const std::string& text,
                                                                const std::vector<TokenTiming>& tokenTimings,
                                                                std::span<const float> samples) const {
  if (tokenTimings.empty() || samples.empty()) return std::nullopt;
  CtcKeywordSpotter::SpotKeywordsResult spotted;
  try {
    spotted = spotter_->spotKeywordsWithLogProbs(samples, vocabulary_, std::nullopt);
  } catch (const std::exception& error) {
    logger_.warning(std::string("Vocabulary rescoring failed: ") + error.what());
    return std::nullopt;
  }
  if (spotted.logProbs.empty()) {
    logger_.debug("Vocabulary rescoring skipped: no log probs from CTC");
    return std::nullopt;
  }
  const auto words = buildRescorerWordTimings(tokenTimings);
  RescoreOutput output;
  try {
    // Rescoring works on the frames the spotting pass produced, so word times and frame duration
    // must refer to the same samples.
    output = rescorer_.rescoreWithConstrainedCTCTermCentric(
        {text, words, spotted.logProbs, spotted.frameDuration, vocabSizeConfig_.cbw, kMarginSeconds,
         similarityFloor()},
        nullptr);
  } catch (const std::exception& error) {
    logger_.warning(std::string("Vocabulary rescoring failed: ") + error.what());
    return std::nullopt;
  }
  if (!output.wasModified) return std::nullopt;
  logger_.info("Vocabulary rescoring applied " + std::to_string(output.replacements.size()) +
               " replacement(s)");
  for (const RescoringResult& replacement : output.replacements) {
    // The list can also hold candidates that were not applied; they are left out of the log.
    if (!replacement.shouldReplace) continue;
    logger_.debug("  '" + replacement.originalWord + "' \u2192 '" + replacement.replacementWord.value_or("") +
                  "'");
  }
  return output;
}

std::optional<TranscriptRescoring> VocabularyBoostingSession::rescoreTranscript(
    const std::string& text, const std::vector<TokenTiming>& tokenTimings,
    std::span<const float> samples) const {
  auto output = rescore(text, tokenTimings, samples);
  if (!output) return std::nullopt;
  // Only the text is moved out, so the replacements can still be read below.
  TranscriptRescoring rescoring{std::move(output->text), {}, {}};
  for (const RescoringResult& replacement : output->replacements) {
    if (!replacement.replacementWord) continue;
    // Terms with a replacement word count as detected, and those also marked for replacement count
    // as applied. Of three entries, one without a word and one not marked, two are detected and
    // one is applied. Repeated terms are kept.
    rescoring.detectedTerms.push_back(*replacement.replacementWord);
    if (replacement.shouldReplace) rescoring.appliedTerms.push_back(*replacement.replacementWord);
  }
  return rescoring;
}

}  // namespace rivulet
