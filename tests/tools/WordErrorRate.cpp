/*
 * Scores a transcript against its reference by splitting both with the benches' word splitter,
 * rewriting digits and "mr" into spoken words, and comparing the two word lists. Both scoring
 * functions go through scoredWords, so a writing difference it removes costs nothing in either.
 * wordErrors leaves the distance to the benches, while trailingWords keeps its own table because
 * it needs the distance of each hypothesis prefix as well as the total.
 */
#include "tests/tools/WordErrorRate.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "Quedra/modes/WordScore.hpp"

namespace rivulet::testing {
namespace {

constexpr std::array<const char*, 20> kSmall = {"zero",    "one",     "two",       "three",    "four",
                                                "five",    "six",     "seven",     "eight",    "nine",
                                                "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; the first two entries are never read, since values below 20 are taken
// from kSmall.
constexpr std::array<const char*, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};

// The words of a whole number below a million.
void appendNumber(unsigned long value, std::vector<std::string>& out) {
  // 45010 gives 45, "thousand", 10: "forty five thousand ten". A zero remainder is skipped, or
  // 1000 would end in "zero".
  if (value >= 1000) {
    appendNumber(value / 1000, out);
    out.emplace_back("thousand");
    if (value % 1000) appendNumber(value % 1000, out);
    return;
  }
  if (value >= 100) {
    out.emplace_back(kSmall[value / 100]);
    out.emplace_back("hundred");
    if (value % 100) appendNumber(value % 100, out);
    return;
  }
  if (value < 20) {
    out.emplace_back(kSmall[value]);
    return;
  }
  out.emplace_back(kTens[value / 10]);
  if (value % 10) out.emplace_back(kSmall[value % 10]);
}

void appendWord(std::string word, std::vector<std::string>& out) {
  if (word.empty()) return;
  // At most six digits keeps the value under a million and within stoul's range; longer runs stay
  // one word as written. Leading zeros vanish: "007" scores as "seven".
  if (std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }) &&
      word.size() < 7) {
    appendNumber(std::stoul(word), out);
  } else if (word == "mr") {
    out.emplace_back("mister");
  } else {
    out.push_back(std::move(word));
  }
}

}  // namespace

std::vector<std::string> scoredWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::string& word : quedra::LivePreviewBench::words(text)) appendWord(std::move(word), words);
  return words;
}

WordErrors& WordErrors::operator+=(const WordErrors& other) {
  errors += other.errors;
  words += other.words;
  return *this;
}

WordErrors wordErrors(std::string_view reference, std::string_view hypothesis) {
  const std::vector<std::string> said = scoredWords(reference);
  // The word count is the reference's, so the rate divides by what was said, however much was
  // heard.
  return {quedra::LivePreviewBench::wordDistance(scoredWords(hypothesis), said), said.size()};
}

std::size_t trailingWords(std::string_view reference, std::string_view hypothesis) {
  const std::vector<std::string> said = scoredWords(reference);
  const std::vector<std::string> heard = scoredWords(hypothesis);
  // distance[j]: the whole reference against the first j words heard.
  std::vector<std::size_t> distance(heard.size() + 1);
  // Against an empty reference, each heard word is an insertion.
  for (std::size_t j = 0; j < distance.size(); ++j) distance[j] = j;
  for (std::size_t i = 0; i < said.size(); ++i) {
    std::vector<std::size_t> next(distance.size());
    next[0] = i + 1;
    for (std::size_t j = 0; j < heard.size(); ++j)
      next[j + 1] = std::min({next[j] + 1, distance[j + 1] + 1, distance[j] + (said[i] == heard[j] ? 0 : 1)});
    distance = std::move(next);
  }
  std::size_t trailing = 0;
  // Later cuts overwrite earlier ones, so the longest that qualifies wins. For "see you tomorrow"
  // heard with "tomorrow" twice, the prefix distances are 3 2 1 0 1: cutting one gives 0 + 1 = 1,
  // a match, while cutting two gives 1 + 2 = 3.
  for (std::size_t cut = 1; cut <= heard.size(); ++cut)
    if (distance[heard.size() - cut] + cut == distance.back()) trailing = cut;
  return trailing;
}

}  // namespace rivulet::testing
