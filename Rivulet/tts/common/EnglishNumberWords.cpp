/*
 * Turns integers, and text holding them, into English words. Everything rests on spellOut, which
 * cuts the number into groups of three digits, spells each and adds its scale word. Ordinals are
 * made by rewriting the end of that spelling, and years by spelling their two halves. The
 * interpret functions first filter the text down to the characters they can use, then parse and
 * spell what is left.
 */
#include "Rivulet/tts/common/EnglishNumberWords.hpp"

#include <cstdint>
#include <vector>

#include "Rivulet/tts/common/detail/TtsCharacters.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::EnglishNumberWords {
namespace {

// Indexed by the power of one thousand. Quintillion is enough, since a 64-bit magnitude stays
// below ten quintillion.
constexpr std::array<std::string_view, 7> kScales = {"",         "thousand",    "million",    "billion",
                                                     "trillion", "quadrillion", "quintillion"};
// Indexed by the number itself; the empty entry at 0 only keeps the places aligned, and
// ordinalWord does not read it.
constexpr std::array<std::string_view, 20> kOrdinals = {
    "",           "first",     "second",    "third",       "fourth",     "fifth",     "sixth",
    "seventh",    "eighth",    "ninth",     "tenth",       "eleventh",   "twelfth",   "thirteenth",
    "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};

void appendWord(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// 1...999.
std::string spellHundreds(unsigned value) {
  std::string words;
  if (value >= 100) {
    appendWord(words, smallNumberWords[value / 100]);
    appendWord(words, "hundred");
    value %= 100;
  }
  // For 342 the hundreds are already written and 42 is left: "forty" from its tens digit, then
  // "-two". From 1 to 19 there is a single word, and an exact hundred adds nothing.
  if (value >= 20) {
    std::string tens(tensWords[value / 10]);
    if (value % 10 != 0) tens += "-" + std::string(smallNumberWords[value % 10]);
    appendWord(words, tens);
  } else if (value > 0) {
    appendWord(words, smallNumberWords[value]);
  }
  return words;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string spellOut(std::int64_t number) {
  // Zero needs its own answer, because the loop below would make no group for it.
  if (number == 0) return "zero";
  // The magnitude as unsigned, so that the most negative value has one too.
  std::uint64_t magnitude =
      number < 0 ? static_cast<std::uint64_t>(-(number + 1)) + 1 : static_cast<std::uint64_t>(number);
  std::vector<std::string> groups;
  // Groups come out lowest first: 1,234,567 gives 567, then 234, then 1. They are joined in
  // reverse below.
  for (std::size_t scale = 0; magnitude > 0; ++scale, magnitude /= 1000) {
    const auto group = static_cast<unsigned>(magnitude % 1000);
    // A group of zeros is not spoken but still moves the scale on: 1,000,005 reads "one million
    // five".
    if (group == 0) continue;
    std::string words = spellHundreds(group);
    if (!kScales[scale].empty()) words += " " + std::string(kScales[scale]);
    groups.push_back(std::move(words));
  }
  std::string result = number < 0 ? "minus" : "";
  for (auto group = groups.rbegin(); group != groups.rend(); ++group) appendWord(result, *group);
  return result;
}

std::string addOrdinalSuffix(std::string_view words, std::int64_t number) {
  std::string result(words);
  const auto lastTwo = number % 100;
  // These are tested before the last digit, since 12 ends in 2 but not in "two": 112 turns "one
  // hundred twelve" into "one hundred twelfth".
  if (lastTwo == 11 || lastTwo == 12 || lastTwo == 13) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> teens = {
        {{"eleven", "eleventh"}, {"twelve", "twelfth"}, {"thirteen", "thirteenth"}}};
    const auto& [cardinal, ordinal] = teens[static_cast<std::size_t>(lastTwo - 11)];
    if (endsWith(result, cardinal))
      return result.substr(0, result.size() - cardinal.size()) + std::string(ordinal);
  }
  struct Ending {
    std::int64_t lastDigit;
    std::string_view cardinal;
    std::size_t dropped;
    std::string_view appended;
  };
  // Digit and word must both match. 21 drops "one" from "twenty-one" and adds "first"; 20 turns
  // "twenty" into "twentieth". 15 ends in 5 but "fifteen" does not end in "five", so it falls
  // through to a plain "th", as do 4 and 100.
  constexpr std::array<Ending, 7> endings = {{{0, "y", 1, "ieth"},
                                              {1, "one", 3, "first"},
                                              {2, "two", 3, "second"},
                                              {3, "three", 5, "third"},
                                              {5, "five", 4, "fifth"},
                                              {8, "eight", 5, "eighth"},
                                              {9, "nine", 4, "ninth"}}};
  for (const auto& ending : endings)
    if (number % 10 == ending.lastDigit && endsWith(result, ending.cardinal))
      return result.substr(0, result.size() - ending.dropped) + std::string(ending.appended);
  return result + "th";
}

std::string ordinalWord(std::int64_t number) {
  // The table answers 1 to 19 directly; anything else is spelled as a cardinal first and then
  // given its ending.
  if (number >= 1 && number <= 19) return std::string(kOrdinals[static_cast<std::size_t>(number)]);
  return addOrdinalSuffix(spellOut(number), number);
}

std::string keepNumberCharacters(std::string_view text) {
  std::string kept;
  for (const auto& character : platform::unicode::graphemeClusters(text))
    if (tts_detail::isNumberCharacter(character)) kept += character;
  return kept;
}

std::string interpretCardinal(std::string_view text) {
  std::string kept;
  for (const auto& character : platform::unicode::graphemeClusters(text))
    if (character == "-" || tts_detail::isNumberCharacter(character)) kept += character;
  const auto value = tts_detail::parseStrictInteger(kept);
  // Text without a usable number, or whose kept characters do not parse as one integer, is handed
  // back whole, not in its filtered form.
  if (kept.empty() || !value) return std::string(text);
  return spellOut(*value);
}

std::string interpretOrdinal(std::string_view text) {
  // Dropping the letters lets a written ordinal through: "21st" keeps "21" and reads
  // "twenty-first".
  const auto value = tts_detail::parseStrictInteger(keepNumberCharacters(text));
  if (!value) return std::string(text);
  return ordinalWord(*value);
}

std::string interpretDigits(std::string_view text) {
  std::string words;
  for (const auto& character : platform::unicode::graphemeClusters(text))
    if (character.size() == 1 && character[0] >= '0' && character[0] <= '9')
      appendWord(words, digitWords[static_cast<std::size_t>(character[0] - '0')]);
  return words;
}

// Splits the year into two halves: 1984 is 19 and 84, "nineteen eighty-four". The tests go from
// special to general, so their order matters.
std::string interpretYear(std::int64_t year) {
  if (year < 1000 || year > 9999) return interpretCardinal(std::to_string(year));
  const auto high = year / 100;
  const auto low = year % 100;
  // 2000 is set apart, as the general rule would read it "twenty hundred".
  if (low == 0) return year == 2000 ? "two thousand" : spellOut(high) + " hundred";
  if (year >= 2001 && year <= 2009) return "two thousand " + spellOut(low);
  // Low is 1 to 9 here, so 1905 reads "nineteen oh five"; 2001 to 2009 were answered above, and
  // 2010 goes on to "twenty ten".
  if (low <= 9) return spellOut(high) + " oh " + spellOut(low);
  return spellOut(high) + " " + spellOut(low);
}

}  // namespace rivulet::EnglishNumberWords
