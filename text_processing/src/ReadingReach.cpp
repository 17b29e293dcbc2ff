/*
 * Works out, for each token of a sentence, where the run of number words and the run of address
 * words starting there end. The constructor fills one table for each kind, and a query is then a
 * single look-up cut to the token limit. A query's `begin` may be at most the number of tokens.
 */
#include "text_processing/src/ReadingReach.hpp"

#include <algorithm>
#include <string_view>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/itn/en/Cardinal.hpp"
#include "text_processing/src/itn/en/Electronic.hpp"

namespace text_processing {
namespace {

namespace cardinal = itn::en::cardinal;

bool isNumberWord(std::string_view word) {
  return cardinal::onesValue(word) || cardinal::tensValue(word) || cardinal::scaleValue(word) ||
         word == "oh" || word == "o" || word == "a" || word == "and" || word == "minus" || word == "negative";
}

// Letters and digits only; "at" joins the two halves of an e-mail address.
bool isAddressWord(std::string_view word) {
  if (word.empty() || !std::all_of(word.begin(), word.end(),
                                   [](char c) { return text::isAsciiLetter(c) || text::isAsciiDigit(c); })) {
    return false;
  }
  return word == "at" || !itn::en::electronic::isStopWord(word);
}

// ends[i]: where the run of words accepted by `inRun` that starts at token i ends.
template <typename InRun>
std::vector<std::size_t> runEnds(const std::vector<std::string>& tokens, InRun inRun) {
  std::vector<std::size_t> ends(tokens.size() + 1);
  ends[tokens.size()] = tokens.size();
  // Going backwards, the end for the next token is already known. For tokens refused, accepted,
  // accepted, refused the ends are 0, 3, 3, 3 and the closing 4; an end equal to its own index is
  // an empty run.
  for (std::size_t i = tokens.size(); i-- > 0;) ends[i] = inRun(tokens[i]) ? ends[i + 1] : i;
  return ends;
}

}  // namespace

ReadingReach::ReadingReach(const std::vector<std::string>& lowerTokens)
    : numberEnd_(runEnds(lowerTokens, isNumberWord)), addressEnd_(runEnds(lowerTokens, isAddressWord)) {}

std::size_t ReadingReach::numberEnd(std::size_t begin) const {
  return std::min(numberEnd_[begin], begin + kMaxReadingTokens);
}

std::size_t ReadingReach::addressEnd(std::size_t begin) const {
  return std::min(addressEnd_[begin], begin + kMaxReadingTokens);
}

}  // namespace text_processing
