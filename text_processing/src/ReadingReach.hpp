// How far a number or an address read in a sentence may run on past the span limit: the
// runs of words such readings are made of, worked out once per sentence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace text_processing {

class ReadingReach {
 public:
  // No reading runs on past this many tokens: the largest number the cardinal reader holds,
  // spoken with "and" in every group and a sign, takes 48.
  static constexpr std::size_t kMaxReadingTokens = 64;

  // `lowerTokens`: the tokens of one sentence, lower-cased.
  explicit ReadingReach(const std::vector<std::string>& lowerTokens);

  // The end of the run of number words from `begin`, at most kMaxReadingTokens past it.
  std::size_t numberEnd(std::size_t begin) const;
  // The same for the words an address is spelled with.
  std::size_t addressEnd(std::size_t begin) const;

 private:
  std::vector<std::size_t> numberEnd_;
  std::vector<std::size_t> addressEnd_;
};

}  // namespace text_processing
