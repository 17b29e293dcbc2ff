// Turns text with the synthesis front end's SSML subset into plain text: a sub element by
// its alias, a say-as element by its reading, a phoneme element by its content plus a
// phonetic override tied to the number of words before that word in the returned text.
// Other markup stays as written.
// Stateless; thread-safe; never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet {

struct TtsPhoneticOverride {
  std::int64_t wordIndex = 0;             // words completed before the replaced word
  std::vector<std::string> tokens;        // the phoneme string split on spaces
  std::vector<std::string> scalarTokens;  // one text per Unicode scalar of the phoneme string
  std::string raw;                        // the ph attribute as written
  std::string word;                       // the element's content, spaces and tabs trimmed

  bool operator==(const TtsPhoneticOverride&) const = default;
};

struct SSMLProcessingResult {
  std::string text;
  std::vector<TtsPhoneticOverride> phoneticOverrides;  // by word index, ascending
};

namespace SSMLProcessor {

SSMLProcessingResult process(std::string_view text);

// Words (runs of letters, numbers, apostrophes and emoji) completed before byte `index`.
std::int64_t countWordsBeforeIndex(std::string_view text, std::size_t index);
// The phoneme string trimmed and split on spaces; one piece (possibly empty) without spaces.
std::vector<std::string> tokenizePhonemes(std::string_view ph);

}  // namespace SSMLProcessor
}  // namespace rivulet
