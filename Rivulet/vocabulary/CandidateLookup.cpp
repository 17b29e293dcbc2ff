// Which vocabulary terms a transcript word (alone, or joined with the words after it) could be
// a misrecognition of: a scan of the whole vocabulary, or a BK-tree search whose radius
// follows from the similarity threshold.
#include <algorithm>
#include <cmath>

#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {
namespace {

// The scan tests this with >=, and the tree search writes the same limit as > 5; changing one
// alone makes the two paths disagree on short three-word joins.
constexpr std::size_t kThreeWordMinCharacters = 6;

float similarity(const std::string& a, const std::string& b) {
  return VocabularyText::stringSimilarity(a, b);
}

// Shorter over longer character count, square-rooted: joined pieces are penalized for a length
// mismatch with the term.
float lengthFactor(const std::string& a, const std::string& b) {
  // Counts characters, not bytes. Lengths 4 and 9 give sqrt(4/9), about 0.67.
  const auto countA = static_cast<float>(VocabularyText::comparableCharacters(a).size());
  const auto countB = static_cast<float>(VocabularyText::comparableCharacters(b).size());
  const float longer = std::max(countA, countB);
  // Two empty texts count as equal in length; dividing would give 0/0.
  if (longer == 0) return 1.0f;
  return std::sqrt(std::min(countA, countB) / longer);
}

std::size_t characterCount(const std::string& text) {
  return VocabularyText::comparableCharacters(text).size();
}

// The search radius for a query of `length` characters, within 0 and `cap`.
std::int64_t radius(float spread, std::size_t length, std::int64_t cap) {
  const double product = static_cast<double>(spread) * static_cast<double>(length);
  // Written as a negation so that NaN also yields 0, as does a negative spread from a threshold
  // above 1.
  if (!(product > 0)) return 0;
  // Tested before the cast, because converting a double too large for the integer type is
  // undefined.
  if (product >= static_cast<double>(cap)) return cap;
  // Truncates: a spread of 0.48 over 5 characters is 2.4, giving radius 2.
  return static_cast<std::int64_t>(product);
}

// The count must not exceed the size of the following words; it is not checked here.
std::string joinedWithSpaces(const std::string& word, const std::vector<std::string>& following,
                             std::size_t count) {
  std::string phrase = word;
  for (std::size_t k = 0; k < count; ++k) phrase += " " + following[k];
  return phrase;
}

}  // namespace

// Scan and tree search both feed admit, which makes the final decision. A term may appear several
// times, once for each span or query that reached its threshold; nothing here removes duplicates.
std::vector<VocabularyRescorer::CandidateMatch> VocabularyRescorer::findCandidateTermsForWord(
    const std::string& normalizedWord, const std::vector<std::string>& adjacentNormalized,
    float minSimilarity, std::optional<float> searchFloor) const {
  std::vector<CandidateMatch> matches;
  if (normalizedWord.empty()) return matches;
  const auto admit = [&](const CustomVocabularyTerm& term, float value, std::int64_t span) {
    // A term's own threshold replaces the caller's, whether it is higher or lower.
    const float threshold = term.minSimilarity.value_or(minSimilarity);
    if (value >= threshold) matches.push_back({term, value, span});
  };
  // Joins must be contiguous: an empty next word also rules out the three-word join.
  const bool hasNext = !adjacentNormalized.empty() && !adjacentNormalized[0].empty();
  const bool hasSecond = hasNext && adjacentNormalized.size() >= 2 && !adjacentNormalized[1].empty();
  const std::string joinedTwo = hasNext ? normalizedWord + adjacentNormalized[0] : std::string();
  const std::string joinedThree = hasSecond ? joinedTwo + adjacentNormalized[1] : std::string();

  // The scan also serves when the tree is enabled but was not built.
  if (!parts_.useBKTree || !parts_.bkTree) {
    for (const auto& term : parts_.vocabulary.terms) {
      const std::string key = VocabularyText::normalizeForSimilarity(term.text);
      if (key.empty()) continue;
      // One-word terms are compared with the word alone and with pieces joined without spaces,
      // which catches a term that was split in the transcript. Terms containing a space are
      // compared with spaced phrases instead.
      if (key.find(' ') == std::string::npos) {
        admit(term, similarity(normalizedWord, key), 1);
        if (hasNext) admit(term, similarity(joinedTwo, key) * lengthFactor(joinedTwo, key), 2);
        if (hasSecond && characterCount(joinedThree) >= kThreeWordMinCharacters)
          admit(term, similarity(joinedThree, key) * lengthFactor(joinedThree, key), 3);
      } else {
        // i counts the following words, so the span is i + 1, from 2 up to 4.
        for (std::size_t i = 1; i <= std::min<std::size_t>(adjacentNormalized.size(), 3); ++i)
          admit(term, similarity(joinedWithSpaces(normalizedWord, adjacentNormalized, i), key),
                static_cast<std::int64_t>(i) + 1);
      }
    }
  } else {
    // The lower threshold sets the radius, so terms with a threshold of their own below
    // minSimilarity can still be found. With 0.6 and a floor of 0.5, six characters give radius 3
    // instead of 2, if the cap allows it.
    const float spread = 1.0f - std::min(minSimilarity, searchFloor.value_or(minSimilarity));
    const std::int64_t cap = parts_.bkTreeMaxDistance;
    const auto search = [&](const std::string& query, std::int64_t maxDistance, std::int64_t span,
                            bool scaled) {
      // The radius only preselects; similarity is computed afresh for each hit.
      for (const auto& result : parts_.bkTree->search(query, maxDistance)) {
        float value = similarity(query, result.normalizedText);
        if (scaled) value *= lengthFactor(query, result.normalizedText);
        admit(result.term, value, span);
      }
    };
    // Short queries count as 3 characters: at spread 0.48, two characters would give 0.96, hence
    // radius 0, where three give 1.
    search(normalizedWord, radius(spread, std::max<std::size_t>(characterCount(normalizedWord), 3), cap), 1,
           false);
    if (hasNext)
      search(joinedTwo, radius(spread, std::max<std::size_t>(characterCount(joinedTwo), 3), cap), 2, true);
    if (hasSecond && characterCount(joinedThree) > 5)
      search(joinedThree, radius(spread, characterCount(joinedThree), cap), 3, true);
    // Here i counts all words of the phrase, 2 up to 4, and the cap is one edit wider. The tree
    // does not separate one-word from multi-word terms, so a term can match both the joined and
    // the spaced query of the same span.
    for (std::size_t i = 2;
         !adjacentNormalized.empty() && i <= std::min<std::size_t>(adjacentNormalized.size(), 3) + 1; ++i) {
      const std::string phrase = joinedWithSpaces(normalizedWord, adjacentNormalized, i - 1);
      search(phrase, radius(spread, std::max<std::size_t>(characterCount(phrase), 3), cap + 1),
             static_cast<std::int64_t>(i), false);
    }
  }
  // On equal similarity the longer span comes first, and full ties keep the order in which they
  // were found.
  std::stable_sort(matches.begin(), matches.end(), [](const CandidateMatch& a, const CandidateMatch& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.spanLength > b.spanLength;
  });
  return matches;
}

}  // namespace rivulet
