/*
 * Rewrites tones in a syllable list, looking at each syllable's right-hand neighbour. Both apply
 * functions first settle "bu" and "yi" from left to right, so a neighbour's tone is still the
 * original when it is read, and then turn to the third tones. The second one also uses word ranges
 * and tags to hold some changes back.
 */
#include "Rivulet/tts/mandarin/MandarinToneSandhi.hpp"

#include <optional>

namespace rivulet {

namespace {

// A neutral tone 5 after "yi" leaves it unchanged.
void yiBefore(MandarinSyllable& yi, int nextTone) {
  if (nextTone >= 1 && nextTone <= 3)
    yi.tone = 4;
  else if (nextTone == 4)
    yi.tone = 2;
}

// All but the last of every run of two or more tone-3 syllables in [begin, end) become 2.
void thirdToneRuns(std::vector<MandarinSyllable>& syllables, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
  while (i < end) {
    if (syllables[i].tone != 3) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < end && syllables[j].tone == 3) ++j;
    // The run is [i, j), so stopping at k + 1 < j spares its last syllable: 3 3 3 becomes 2 2 3,
    // and a single 3 stays.
    for (std::size_t k = i; k + 1 < j; ++k) syllables[k].tone = 2;
    i = j;
  }
}

}  // namespace

void MandarinToneSandhi::apply(std::vector<MandarinSyllable>& syllables) {
  if (syllables.size() < 2) return;
  for (std::size_t i = 1; i < syllables.size(); ++i) {
    MandarinSyllable& p = syllables[i - 1];
    const int next = syllables[i].tone;
    if (p.base == "bu" && p.tone == 4 && next == 4)
      p.tone = 2;
    else if (p.base == "yi" && p.tone == 1)
      yiBefore(p, next);
  }
  thirdToneRuns(syllables, 0, syllables.size());
}

void MandarinToneSandhiPOS::apply(std::vector<MandarinSyllable>& syllables,
                                  const std::vector<std::pair<int, int>>& words,
                                  const std::vector<std::string>& tags) {
  const std::size_t n = syllables.size();
  if (n < 2) return;
  // A syllable that no word covers stays empty here and is never taken for a lone numeral.
  std::vector<std::optional<std::size_t>> wordOf(n);
  for (std::size_t w = 0; w < words.size(); ++w)
    for (int p = words[w].first; p < words[w].second; ++p)
      if (p >= 0 && static_cast<std::size_t>(p) < n) wordOf[p] = w;

  for (std::size_t j = 0; j + 1 < n; ++j) {
    MandarinSyllable& c = syllables[j];
    const MandarinSyllable& d = syllables[j + 1];
    if (c.base == "bu" && c.tone == 4 && d.tone == 4) {
      if (!(j >= 1 && syllables[j - 1].base == d.base)) c.tone = 2;
    } else if (c.base == "yi" && c.tone == 1) {
      const auto& word = wordOf[j];
      const bool loneNumeral = word && words[*word].second - words[*word].first == 1 && tags[*word] == "m";
      if (!loneNumeral) yiBefore(c, d.tone);
    }
  }

  for (const auto& [begin, end] : words) thirdToneRuns(syllables, begin, end);
  // Runs after the words are settled, from left to right. Words of 2 and 1 syllables, all tone 3,
  // become 2 3 | 3 and then 2 2 | 3; two words of 2 end as 2 3 | 2 3, since the second already
  // starts with tone 2.
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const auto& [aBegin, aEnd] = words[k];
    const auto& [bBegin, bEnd] = words[k + 1];
    // An empty word has no last or first syllable to compare.
    if (aEnd <= aBegin || bEnd <= bBegin) continue;
    if (syllables[aEnd - 1].tone == 3 && syllables[bBegin].tone == 3) syllables[aEnd - 1].tone = 2;
  }
}

}  // namespace rivulet
