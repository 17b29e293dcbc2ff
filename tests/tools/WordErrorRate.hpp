// The word error rate of transcripts against what was said, as recognizers are scored on
// read speech: case, punctuation and hyphens are left out, numbers written in digits count
// as their words ("10" is "ten") and "mr" as "mister", so that a model is not charged for
// writing what it heard the way its publisher taught it. The words and their distance are
// the application's benches' own (Quedra/modes/WordScore). Plain functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::testing {

// The words of `text` as they are scored.
std::vector<std::string> scoredWords(std::string_view text);

struct WordErrors {
  std::size_t errors = 0;  // substitutions, insertions and deletions
  std::size_t words = 0;   // in the references

  double rate() const { return words ? static_cast<double>(errors) / static_cast<double>(words) : 0.0; }
  WordErrors& operator+=(const WordErrors& other);
};

// The edit distance between the scored words of `reference` and of `hypothesis`.
WordErrors wordErrors(std::string_view reference, std::string_view hypothesis);

// How many of the hypothesis's last words come after what was said: the most words that
// can be cut from its end at one error each, the distance staying the least there is. A
// repeated or invented last word counts; a misheard one does not.
std::size_t trailingWords(std::string_view reference, std::string_view hypothesis);

}  // namespace rivulet::testing
