#include "tests/tools/WordErrorRate.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace rivulet::testing {
namespace {

constexpr std::array<const char*, 20> kSmall = {"zero",    "one",     "two",       "three",    "four",
                                                "five",    "six",     "seven",     "eight",    "nine",
                                                "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<const char*, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};

// The words of a whole number below a million.
void appendNumber(unsigned long value, std::vector<std::string>& out) {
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
  std::string word;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '\'' || c >= 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else {
      appendWord(std::move(word), words);
      word.clear();
    }
  }
  appendWord(std::move(word), words);
  return words;
}

WordErrors& WordErrors::operator+=(const WordErrors& other) {
  errors += other.errors;
  words += other.words;
  return *this;
}

WordErrors wordErrors(std::string_view reference, std::string_view hypothesis) {
  const std::vector<std::string> said = scoredWords(reference);
  const std::vector<std::string> heard = scoredWords(hypothesis);
  std::vector<std::size_t> row(heard.size() + 1);
  for (std::size_t j = 0; j <= heard.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= said.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= heard.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return {row[heard.size()], said.size()};
}

}  // namespace rivulet::testing
