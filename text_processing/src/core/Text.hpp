// Text helpers shared by the parsers: trimming, lower-casing and splitting at Unicode white
// space, each with a fast path for ASCII, which is what nearly every span is.
//
// All functions are pure and safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text_processing::text {

// `text` without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

// The full Unicode lower-case form of `text`.
std::string lower(std::string_view text);

// The non-empty pieces of `text` between runs of Unicode white space.
std::vector<std::string_view> words(std::string_view text);

// The number of such pieces.
std::size_t countWords(std::string_view text);

// The first and the last of those pieces (empty when there is none).
std::string_view firstWord(std::string_view text);
std::string_view lastWord(std::string_view text);

// Every occurrence of `from` in `text` replaced by `to`, left to right; what `to` brings in is
// not searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// `text` with every run of ASCII spaces as one space; other white space is left.
std::string collapseSpaces(std::string_view text);

// `words[begin, end)` joined with single spaces.
std::string join(const std::vector<std::string_view>& words, std::size_t begin, std::size_t end);
inline std::string join(const std::vector<std::string_view>& words, std::size_t begin = 0) {
  return join(words, begin, words.size());
}

inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// True when the first character of `text` is an upper-case letter (any script).
bool startsWithUpper(std::string_view text);
// `text` with its first character upper-cased (full Unicode mapping).
std::string upperFirst(std::string_view text);
// The full Unicode upper-case form of `text`.
std::string upper(std::string_view text);

// True when `text` contains a lower-case letter (any script).
bool containsLowerLetter(std::string_view text);
// True when `text` contains an upper-case letter (any script).
bool containsUpperLetter(std::string_view text);

// `text` with `suffix` removed from its end as many times as it occurs there.
std::string_view stripSuffixRepeatedly(std::string_view text, std::string_view suffix);
// `text` with `prefix` removed from its start as many times as it occurs there.
std::string_view stripPrefixRepeatedly(std::string_view text, std::string_view prefix);

// A text as the parsers read it: trimmed, and its lower-case form beside it. The lower-case
// form is a view of the text itself when lower-casing changes nothing, so the common case
// copies nothing. Not copyable: `lower()` may point into the object.
class Phrase {
 public:
  explicit Phrase(std::string_view text);
  Phrase(const Phrase&) = delete;
  Phrase& operator=(const Phrase&) = delete;

  std::string_view spoken() const { return spoken_; }
  std::string_view lower() const { return lower_; }

  // The spoken characters at the byte range [start, start + length) of `lower()`. Where
  // lower-casing changed the byte length the positions do not line up, and the lower-case
  // characters are given instead.
  std::string_view spokenAt(std::size_t start, std::size_t length) const;

 private:
  std::string_view spoken_;
  std::string storage_;
  std::string_view lower_;
};

}  // namespace text_processing::text
