// Rescores a finished transcript against a custom vocabulary with CTC evidence: a word, or a
// run of up to four words, is replaced by a vocabulary term when the term's constrained CTC
// score over the same frames, plus the context-biasing weight, beats the score of the words
// that were recognized. Immutable after construction; the spotter and tokenizer it holds are
// shared read-only, so one rescorer may serve several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/vocabulary/BKTree.hpp"
#include "Rivulet/vocabulary/CandidateEvidence.hpp"
#include "Rivulet/vocabulary/CtcMatch.hpp"
#include "Rivulet/vocabulary/CtcModelStore.hpp"
#include "Rivulet/vocabulary/CustomVocabularyContext.hpp"
#include "Rivulet/vocabulary/KeywordSpotter.hpp"
#include "Rivulet/vocabulary/RescorerWordTiming.hpp"
#include "Rivulet/vocabulary/RescoringResult.hpp"
#include "Rivulet/vocabulary/VocabularyForms.hpp"
#include "Rivulet/vocabulary/VocabularyRescorerConfig.hpp"

namespace rivulet {

class VocabularyRescorer {
 public:
  using Config = VocabularyRescorerConfig;

  struct Parts {
    std::shared_ptr<const KeywordSpotter> spotter;  // required
    CustomVocabularyContext vocabulary;
    std::shared_ptr<const CtcTokenEncoder> ctcTokenizer;  // none: no comparison is possible
    bool debugMode = false;
    bool useBKTree = false;  // word-centric pass (with the tree when present) instead of term-centric
    std::optional<BKTree> bkTree;
    std::int64_t bkTreeMaxDistance = 3;
    Config config;
  };

  // One term proposed for a word by the candidate lookup.
  struct CandidateMatch {
    CustomVocabularyTerm term;
    float similarity = 0;
    std::int64_t spanLength = 1;  // the word and the next spanLength - 1 words
  };

  // The arguments every pass shares.
  struct PassInput {
    const std::string& transcript;
    const std::vector<RescorerWordTiming>& wordTimings;
    const CtcLogProbs& logProbs;
    double frameDuration = 0;  // seconds per CTC frame
    float cbw = 0;             // base context-biasing weight
    double marginSeconds = 0;  // scoring window beyond the span on each side
    float minSimilarity = 0;
  };

  explicit VocabularyRescorer(Parts parts);

  // A term-centric rescorer without debug output whose tokenizer is read from
  // `ctcModelDirectory`, or from the default folder of the spotter's model variant. Throws
  // what the store throws for a missing or broken tokenizer.
  static VocabularyRescorer create(std::shared_ptr<const KeywordSpotter> spotter,
                                   CustomVocabularyContext vocabulary, Config config,
                                   const std::optional<std::filesystem::path>& ctcModelDirectory,
                                   CtcModelStore& store);

  // Word timings from the token timings, then the pass the rescorer is set up for.
  RescoreOutput ctcTokenRescore(const std::string& transcript, const std::vector<TokenTiming>& tokenTimings,
                                const CtcLogProbs& logProbs, double frameDuration, float cbw,
                                double marginSeconds, float minSimilarity) const;
  // The same pass, reporting every compared candidate instead of the text.
  CandidateEvidenceOutput ctcTokenEvaluateCandidates(const std::string& transcript,
                                                     const std::vector<TokenTiming>& tokenTimings,
                                                     const CtcLogProbs& logProbs, double frameDuration,
                                                     float cbw, double marginSeconds,
                                                     float minSimilarity) const;

  // The two passes. Empty word timings or log-probabilities return the transcript unchanged;
  // otherwise the text is rebuilt from the word timings.
  RescoreOutput rescoreWithConstrainedCTCTermCentric(const PassInput& input,
                                                     CandidateEvidenceCollector* evidence) const;
  RescoreOutput rescoreWithConstrainedCTCWordCentric(const PassInput& input,
                                                     CandidateEvidenceCollector* evidence) const;

  // The acoustic verdict on one candidate. Never throws.
  CTCMatchResult evaluateCTCMatch(const CTCMatchCandidate& candidate, const CtcLogProbs& logProbs,
                                  double frameDuration, float cbw, double marginSeconds) const;

  // Terms resembling a normalized word alone or joined with the following words, best first.
  std::vector<CandidateMatch> findCandidateTermsForWord(const std::string& normalizedWord,
                                                        const std::vector<std::string>& adjacentNormalized,
                                                        float minSimilarity,
                                                        std::optional<float> searchFloor) const;

  // Spotter detections mapped onto transcript words, judged like every other candidate.
  void collectSpotterAnchoredCandidates(const PassInput& input,
                                        const std::unordered_set<std::string>& vocabularyNormalizedSet,
                                        std::vector<PendingReplacement>& pending,
                                        CandidateEvidenceCollector* evidence) const;

  // The words a time span covers: the leading run of overlapping words, or the word whose
  // midpoint is nearest when none overlaps.
  static std::vector<std::int64_t> wordIndices(const std::vector<RescorerWordTiming>& words, double start,
                                               double end);

  // Arbitrates, rewrites a copy of the transcript's words and reconciles the evidence.
  RescoreOutput finalizeReplacements(const std::vector<PendingReplacement>& pending,
                                     const std::vector<RescorerWordTiming>& words,
                                     CandidateEvidenceCollector* evidence) const;

  const CustomVocabularyContext& vocabulary() const { return parts_.vocabulary; }
  const Config& config() const { return parts_.config; }
  bool useBKTree() const { return parts_.useBKTree; }
  bool hasTokenizer() const { return parts_.ctcTokenizer != nullptr; }

 private:
  // Evaluates a candidate, records it and keeps it when it wins.
  void judge(const CTCMatchCandidate& candidate, const PassInput& input,
             std::vector<PendingReplacement>& pending, CandidateEvidenceCollector* evidence) const;
  RescoreOutput runPass(const PassInput& input, CandidateEvidenceCollector* evidence) const;
  void debug(const std::string& line) const;

  AppLogger logger_{"VocabularyRescorer"};
  Parts parts_;
};

}  // namespace rivulet
