#include "Quedra/modes/WordScore.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quedra::LivePreviewBench {

std::vector<std::string> words(std::string_view text) {
  icu::UnicodeString lowered =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  lowered.toLower(icu::Locale::getRoot());
  std::vector<std::string> result;
  icu::UnicodeString current;
  const auto flush = [&] {
    if (current.isEmpty()) return;
    std::string word;
    current.toUTF8String(word);
    result.push_back(std::move(word));
    current.remove();
  };
  for (int32_t i = 0; i < lowered.length();) {
    const UChar32 scalar = lowered.char32At(i);
    const bool inWord =
        scalar == U'\'' || (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    if (inWord) {
      current.append(scalar);
    } else {
      flush();
    }
    i += U16_LENGTH(scalar);
  }
  flush();
  return result;
}

std::size_t wordDistance(const std::vector<std::string>& hypothesis,
                         const std::vector<std::string>& reference) {
  std::vector<std::size_t> row(hypothesis.size() + 1);
  for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    std::vector<std::size_t> next(row.size());
    next[0] = i + 1;
    for (std::size_t j = 0; j < hypothesis.size(); ++j) {
      const std::size_t substitution = row[j] + (reference[i] == hypothesis[j] ? 0 : 1);
      next[j + 1] = std::min({next[j] + 1, row[j + 1] + 1, substitution});
    }
    row = std::move(next);
  }
  return row.back();
}

double wordError(std::string_view hypothesis, std::string_view reference) {
  const auto h = words(hypothesis);
  const auto r = words(reference);
  if (r.empty()) return h.empty() ? 0.0 : 100.0;
  return static_cast<double>(wordDistance(h, r)) * 100.0 / static_cast<double>(r.size());
}

}  // namespace quedra::LivePreviewBench
