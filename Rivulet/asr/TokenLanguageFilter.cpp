/*
 * Chooses the best-scoring top-k token whose text fits a preferred script. filterTopK() looks up
 * each candidate, strips word-boundary marks and tests the rest with matches(), then computes the
 * winner's probability among all the top-k candidates.
 */
#include "Rivulet/asr/TokenLanguageFilter.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Rivulet/asr/ASRConstants.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::TokenLanguageFilter {
namespace {

using Range = std::pair<char32_t, char32_t>;

bool inRanges(char32_t c, std::initializer_list<Range> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.second; });
}

bool allowed(char32_t c, Script script) {
  switch (script) {
    case Script::latin:
      return inRanges(c, {{0x20, 0x7F}, {0xA0, 0x24F}, {0x300, 0x36F}, {0x1E00, 0x1EFF}});
    case Script::cyrillic:
      // The ASCII ranges leave out A-Z and a-z, so digits and punctuation pass but a Latin letter
      // rejects the piece.
      return inRanges(c, {{0x20, 0x40}, {0x5B, 0x60}, {0x7B, 0x7F}, {0x400, 0x4FF}});
    case Script::greek:
      return inRanges(c, {{0x20, 0x40}, {0x5B, 0x60}, {0x7B, 0x7F}, {0x300, 0x3FF}, {0x1F00, 0x1FFF}});
  }
  return false;
}

std::string withoutWordBoundaries(std::string piece) {
  const std::string_view mark = ASRConstants::sentencePieceWordBoundary;
  // The search resumes at the same position because erasing shifts the remaining text left.
  for (std::size_t at = piece.find(mark); at != std::string::npos; at = piece.find(mark, at)) {
    piece.erase(at, mark.size());
  }
  return piece;
}

}  // namespace

bool matches(std::string_view text, Script script) {
  for (const char32_t c : platform::unicode::decodeUtf8(text)) {
    if (!allowed(c, script)) return false;
  }
  return true;
}

std::optional<Choice> filterTopK(std::span<const int> topKIds, std::span<const float> topKLogits,
                                 const std::map<int, std::string>& vocabulary, Script preferredScript) {
  const std::size_t n = std::min(topKIds.size(), topKLogits.size());
  if (n == 0) return std::nullopt;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < n; ++i) {
    const auto piece = vocabulary.find(topKIds[i]);
    if (piece == vocabulary.end()) continue;
    const std::string text = withoutWordBoundaries(piece->second);
    // A piece made only of boundary marks is empty by now and fits every script.
    if (!text.empty() && !matches(text, preferredScript)) continue;
    if (!best || topKLogits[i] > topKLogits[*best]) best = i;
  }
  if (!best) return std::nullopt;

  float largest = -INFINITY;
  // Rejected candidates count here too: if logit 2 is rejected and 1 wins, the probability is e^-1
  // / (1 + e^-1), about 0.27.
  for (std::size_t i = 0; i < n; ++i) {
    if (topKLogits[i] > largest) largest = topKLogits[i];  // NaN never compares greater
  }
  const int id = topKIds[*best];
  // Infinite when some logit is +infinity or none is above -infinity; subtracting it would yield
  // NaN.
  if (std::isinf(largest)) return Choice{id, 0.0f};
  float sum = 0;
  // Subtracting the largest logit keeps each exponent at or below zero, so exp() cannot overflow.
  for (std::size_t i = 0; i < n; ++i) sum += std::exp(topKLogits[i] - largest);
  // Written as a negation so that a NaN sum also ends here.
  if (!(sum > 0)) return Choice{id, 0.0f};
  return Choice{id, std::min(std::exp(topKLogits[*best] - largest) / sum, 1.0f)};
}

}  // namespace rivulet::TokenLanguageFilter
