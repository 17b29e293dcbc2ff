/*
 * Corrects a transcript with vocabulary terms spotted in its audio. boost gives the spotter a
 * tokenized vocabulary, keeps the best detection of each term, and then either swaps the term in
 * for the most similar run of words or, if enabled, inserts it near its detected time. Candidates
 * are handled one after another on a single word list, so each sees the edits made before it and
 * their order affects the result. load builds a booster from the CTC models and their tokenizer.
 */
#include "Rivulet/vocabulary/spotting/CanaryKeywordBooster.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "Rivulet/vocabulary/VocabularyText.hpp"
#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Turns the sample count into seconds in boost; audio at another rate would shift the insertion
// positions.
constexpr double kSampleRate = 16000;

// The range is not checked: from + count must not exceed the number of words. A count of zero
// gives an empty string.
std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count; ++i) text += (i > from ? " " : "") + words[i];
  return text;
}

struct Candidate {
  CustomVocabularyTerm term;
  float score;
  double startTime;
};

}  // namespace

CanaryKeywordBooster::CanaryKeywordBooster(Spotter spotter, std::shared_ptr<const CtcTokenEncoder> tokenizer,
                                           float minScore, float minSimilarity, float maxSimilarity,
                                           bool insertOnMiss, float insertScoreFloor)
    : spotter_(std::move(spotter)),
      tokenizer_(std::move(tokenizer)),
      minScore_(minScore),
      minSimilarity_(minSimilarity),
      maxSimilarity_(maxSimilarity),
      insertOnMiss_(insertOnMiss),
      insertScoreFloor_(insertScoreFloor) {}

CanaryKeywordBooster CanaryKeywordBooster::load(float minScore, float minSimilarity, bool insertOnMiss,
                                                float insertScoreFloor) {
  const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m, false);
  auto models = std::make_shared<const CtcModels>(CtcModels::load(folder, CtcModelVariant::ctc110m));
  std::shared_ptr<const CtcTokenizer> tokenizer = CtcTokenizer::load();
  auto spotter = std::make_shared<const CtcKeywordSpotter>(std::move(models), 1024);
  // The lambda holds a shared pointer to the spotter, which keeps it alive as long as the booster
  // or a copy of it exists.
  return CanaryKeywordBooster(
      [spotter](std::span<const float> samples, const CustomVocabularyContext& vocabulary, float score) {
        return spotter->spotKeywordsWithLogProbs(samples, vocabulary, score).detections;
      },
      std::move(tokenizer), minScore, minSimilarity, 0.97f, insertOnMiss, insertScoreFloor);
}

// Drops punctuation without leaving a space, so "e-mail," becomes "email"; spaces and symbols such
// as "$" stay.
std::string CanaryKeywordBooster::normalize(std::string_view text) {
  std::string kept;
  for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(text)))
    if (!u_ispunct(static_cast<UChar32>(c))) platform::unicode::appendUtf8(kept, c);
  return kept;
}

// Works on a copy, so the caller's vocabulary is not changed. Terms that already carry CTC ids
// keep them; the others are encoded with a leading word boundary.
CustomVocabularyContext CanaryKeywordBooster::tokenized(const CustomVocabularyContext& vocabulary) const {
  CustomVocabularyContext result = vocabulary;
  for (CustomVocabularyTerm& term : result.terms) {
    if (term.ctcTokenIds && !term.ctcTokenIds->empty()) continue;
    term = CustomVocabularyTerm(term.text, term.weight, term.aliases, term.tokenIds,
                                tokenizer_->encode(term.text, true), std::nullopt);
  }
  return result;
}

CanaryKeywordBooster::Result CanaryKeywordBooster::boost(const std::string& transcript,
                                                         std::span<const float> audioSamples,
                                                         const CustomVocabularyContext& vocabulary) const {
  const std::vector<KeywordDetection> detections = spotter_(audioSamples, tokenized(vocabulary), minScore_);
  // The best detection of each term; the first one wins a tie.
  std::map<std::string, Candidate> best;
  // Remembers the order of first detection, which the map loses by sorting its keys; the stable
  // sort below falls back on it for ties.
  std::vector<std::string> order;
  for (const KeywordDetection& detection : detections) {
    // The spotter is a supplied function, so the minimum score is enforced here as well as passed
    // to it.
    if (detection.score < minScore_) continue;
    const std::string key = detection.term.textLowercased;
    const auto found = best.find(key);
    if (found == best.end()) {
      best.emplace(key, Candidate{detection.term, detection.score, detection.startTime});
      order.push_back(key);
    } else if (detection.score > found->second.score) {
      found->second = Candidate{detection.term, detection.score, detection.startTime};
    }
  }
  Result result{transcript, {}, {}};
  for (const auto& [key, candidate] : best) result.detected.push_back(candidate.term.text);
  std::sort(result.detected.begin(), result.detected.end());
  // Returning here keeps the transcript's own spacing; past this point the text is rebuilt with
  // single spaces even if no term is applied.
  if (best.empty()) return result;

  std::vector<Candidate> candidates;
  for (const std::string& key : order) candidates.push_back(best.at(key));
  // Terms with more words go first, then higher scores. Once "new york" has been placed, a later
  // "york" is found in the text and skipped.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const std::size_t wordsA = platform::nonEmptyPiecesBetween(a.term.text, ' ').size(),
                      wordsB = platform::nonEmptyPiecesBetween(b.term.text, ' ').size();
    if (wordsA != wordsB) return wordsA > wordsB;
    return a.score > b.score;
  });

  std::vector<std::string> words = platform::nonEmptyPiecesBetween(transcript, ' ');
  // The lower bound keeps the division below from dividing by zero when there are no samples.
  const double duration = std::max(static_cast<double>(audioSamples.size()) / kSampleRate, 0.001);
  for (const Candidate& candidate : candidates) {
    // The text is joined anew for each candidate because an earlier one may have just brought this
    // term in.
    const std::string lowered = candidate.term.textLowercased;
    if (platform::unicode::toLower(joinWords(words, 0, words.size())).find(lowered) != std::string::npos)
      continue;  // already there
    const std::vector<std::string> termWords = platform::nonEmptyPiecesBetween(candidate.term.text, ' ');
    const std::size_t width = std::max<std::size_t>(termWords.size(), 1);
    std::optional<std::size_t> window;
    float similarity = 0;
    // The size test must come before the subtraction, which is unsigned: 3 words minus a width of
    // 5 would wrap to a huge bound.
    for (std::size_t start = 0; words.size() >= width && start <= words.size() - width; ++start) {
      const float value =
          VocabularyText::stringSimilarity(normalize(joinWords(words, start, width)), lowered);
      // The strict comparison keeps the leftmost of equally similar windows, and leaves window
      // unset when nothing scores above 0.
      if (value > similarity) {
        similarity = value;
        window = start;
      }
    }
    // The lower bound is inclusive, the upper exclusive. "rivulat" against "rivulet" scores 1 -
    // 1/7, about 0.86, and is replaced if the minimum is 0.8 and the maximum 0.97.
    if (window && similarity >= minSimilarity_ && similarity < maxSimilarity_) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(*window),
                  words.begin() + static_cast<std::ptrdiff_t>(*window + width));
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(*window), termWords.begin(), termWords.end());
      result.applied.push_back(candidate.term.text);
      continue;
    }
    if (insertOnMiss_ && candidate.score >= insertScoreFloor_ && !words.empty()) {
      double fraction = candidate.startTime / duration;
      // NaN is handled first because clamp would let it through and converting it to an index is
      // undefined.
      fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
      // A start at 2 s of 8 s with 10 words gives 0.25 * 10 = 2.5, rounded to 3, so the term goes
      // in after the third word. A fraction of 1 gives the end of the list, still a valid place to
      // insert.
      const auto at = static_cast<std::size_t>(std::round(fraction * static_cast<double>(words.size())));
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), termWords.begin(), termWords.end());
      result.applied.push_back(candidate.term.text);
    }
  }
  result.text = joinWords(words, 0, words.size());
  return result;
}

}  // namespace rivulet
