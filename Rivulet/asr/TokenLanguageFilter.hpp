// Picks, among the top-K candidate tokens of one decoder step, the most likely one written
// in a preferred script, with its softmax probability over those candidates. Stateless.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Rivulet/core/Language.hpp"

namespace rivulet::TokenLanguageFilter {

struct Choice {
  int tokenId = 0;
  float probability = 0;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// Looks at the first min(ids, logits) candidates; skips ids without a vocabulary piece and
// pieces (word-boundary marks removed) not written in `preferredScript`. The first
// accepted candidate wins unless a later one has a strictly greater logit. nullopt when
// none is accepted; probability 0 when the largest logit is infinite or the softmax sum
// is not positive.
std::optional<Choice> filterTopK(std::span<const int> topKIds, std::span<const float> topKLogits,
                                 const std::map<int, std::string>& vocabulary, Script preferredScript);

// True when every code point of the UTF-8 text is in the script's allowed set (the empty
// text passes): Latin takes ASCII, Latin-1, Latin Extended-A/B, combining marks and Latin
// Extended Additional; Cyrillic and Greek take ASCII digits, space and punctuation (no
// ASCII letters) and their own blocks (Greek also the combining marks).
bool matches(std::string_view text, Script script);

}  // namespace rivulet::TokenLanguageFilter
