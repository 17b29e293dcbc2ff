/*
 * Spells out English text in three passes with a fixed order: punctuation replacements,
 * abbreviations matched as whole words, then eight number steps. In each number step a finder
 * returns the next match with its groups, a transform writes the replacement, and replaceMatches
 * drives both over the text. The money, decimal and percentage steps put digits back, and the last
 * step turns the digits still left into words, so a step moved to another place changes the
 * result. No state is kept between calls.
 */
#include "Rivulet/tts/luxtts/LuxTtsEnglishNormalizer.hpp"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Rivulet/tts/common/EnglishNumberWords.hpp"
#include "platform/core/TextReplace.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::LuxTtsEnglishNormalizer {
namespace {

using EnglishNumberWords::smallNumberWords;
using EnglishNumberWords::tensWords;

// Rows apply from top to bottom, each to the result of the one before. The row for three ASCII
// dots must stay below the one that produces a full stop: three ideographic full stops first
// become "..." and then a single ellipsis character.
constexpr std::pair<std::string_view, std::string_view> kPunctuation[] = {{"\uFF0C", ","},
                                                                          {"\u3002", "."},
                                                                          {"\uFF01", "!"},
                                                                          {"\uFF1F", "?"},
                                                                          {"\uFF1B", ";"},
                                                                          {"\uFF1A", ":"},
                                                                          {"\u3001", ","},
                                                                          {"\u2018", "'"},
                                                                          {"\u201C", "\""},
                                                                          {"\u201D", "\""},
                                                                          {"\u2019", "'"},
                                                                          {"\u22EF", "\u2026"},
                                                                          {"\u00B7\u00B7\u00B7", "\u2026"},
                                                                          {"\u30FB\u30FB\u30FB", "\u2026"},
                                                                          {"...", "\u2026"}};

// Keys must be lower case, because matchesAt folds the text and not the key. Whole-word matching
// keeps "mr" from firing inside "mrs", whatever the order of the rows. The "st" row holds the
// reading used when readsAsStreet says no.
constexpr std::pair<std::u32string_view, std::string_view> kAbbreviations[] = {
    {U"mrs", "misess"},   {U"mr", "mister"},    {U"dr", "doctor"},     {U"st", "saint"},
    {U"co", "company"},   {U"jr", "junior"},    {U"maj", "major"},     {U"gen", "general"},
    {U"drs", "doctors"},  {U"rev", "reverend"}, {U"lt", "lieutenant"}, {U"hon", "honorable"},
    {U"sgt", "sergeant"}, {U"capt", "captain"}, {U"esq", "esquire"},   {U"ltd", "limited"},
    {U"col", "colonel"},  {U"ft", "fort"},      {U"etc", "et cetera"}, {U"btw", "by the way"}};

// Must run from largest to smallest: cardinalWords takes each scale off in turn and carries the
// remainder to the next.
constexpr std::pair<std::int64_t, std::string_view> kScales[] = {
    {1'000'000'000'000, "trillion"}, {1'000'000'000, "billion"}, {1'000'000, "million"}, {1'000, "thousand"}};
// Cardinals whose ordinal does not come from adding "th" or from turning a final "y" into "ieth".
constexpr std::pair<std::string_view, std::string_view> kOrdinalExceptions[] = {
    {"one", "first"},    {"two", "second"}, {"three", "third"},   {"five", "fifth"},
    {"eight", "eighth"}, {"nine", "ninth"}, {"twelve", "twelfth"}};

// Longer digit runs are identifiers and codes, not quantities: they are read digit by digit.
constexpr std::size_t kLongestQuantity = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives no value when the input is empty, when characters are left over, or when the number does
// not fit 64 bits; callers choose their own fallback.
std::optional<std::int64_t> readInteger(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

std::string without(std::string_view text, char removed) {
  std::string out;
  for (char c : text)
    if (c != removed) out += c;
  return out;
}

// A match found at or after `from`: [start, end) and its groups (0 the whole match).
struct Match {
  // Byte offsets into the searched text, with end one past the last matched byte.
  std::size_t start = 0, end = 0;
  std::vector<std::string> groups;
};
using Finder = std::function<std::optional<Match>(std::string_view, std::size_t)>;

// A replacement is not searched again within the same call, so a transform may put back characters
// its own finder would match. Text without a match comes back unchanged.
std::string replaceMatches(std::string_view text, const Finder& find,
                           const std::function<std::string(const std::vector<std::string>&)>& transform) {
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::optional<Match> match = find(text, from);
    if (!match) break;
    out.append(text.substr(copied, match->start - copied));
    out += transform(match->groups);
    copied = match->end;
    // An empty match moves the search one byte on, or the loop would find it again forever. The
    // skipped byte still reaches the output through the next copy.
    from = match->end > match->start ? match->end : match->end + 1;
  }
  out.append(text.substr(copied));
  return out;
}

std::size_t runEnd(std::string_view text, std::size_t from, std::string_view characters) {
  while (from < text.size() && characters.find(text[from]) != std::string_view::npos) ++from;
  return from;
}

constexpr std::string_view kDigits = "0123456789";

// `prefix` then a run of `characters` that ends in a digit (at least `minimum` characters).
Finder runEndingInDigit(std::string_view prefix, std::string_view characters, std::size_t minimum,
                        bool firstIsDigit) {
  // The lambda copies the two views but not the characters behind them, so these must outlive the
  // finder; the calls below pass string literals.
  return [=](std::string_view text, std::size_t from) -> std::optional<Match> {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (text.compare(i, prefix.size(), prefix) != 0) continue;
      const std::size_t bodyStart = i + prefix.size();
      // With an empty prefix this keeps a match from starting at a comma: ",500" matches from the
      // 5.
      if (firstIsDigit && (bodyStart >= text.size() || !isDigit(text[bodyStart]))) continue;
      std::size_t end = runEnd(text, bodyStart, characters);
      while (end > bodyStart && !isDigit(text[end - 1])) --end;
      // Trailing separators have been given back to the text, so "$5.00." yields 5.00 and keeps
      // the sentence's full stop. A run without a digit has shrunk to nothing and is passed over.
      if (end <= bodyStart || end - bodyStart < minimum) continue;
      return Match{
          i,
          end,
          {std::string(text.substr(i, end - i)), std::string(text.substr(bodyStart, end - bodyStart))}};
    }
    return std::nullopt;
  };
}

// Two digit runs joined by `separator`.
Finder digitsAroundSeparator(char separator) {
  return [=](std::string_view text, std::size_t from) -> std::optional<Match> {
    std::size_t i = from;
    while (i < text.size()) {
      if (!isDigit(text[i])) {
        ++i;
        continue;
      }
      const std::size_t first = runEnd(text, i, kDigits);
      // A digit must follow the separator, so the full stop in "in 1999." is left alone. In
      // "1.2.3" the match is 1.2, and the next search starts at ".3", where no pair is found.
      if (first + 1 < text.size() && text[first] == separator && isDigit(text[first + 1])) {
        const std::size_t second = runEnd(text, first + 1, kDigits);
        return Match{i,
                     second,
                     {std::string(text.substr(i, second - i)), std::string(text.substr(i, first - i)),
                      std::string(text.substr(first + 1, second - first - 1))}};
      }
      // Jumps over the whole run, since a start inside it would reach the same end.
      i = first;
    }
    return std::nullopt;
  };
}

std::optional<Match> percent(std::string_view text, std::size_t from) {
  constexpr std::string_view kClass = "0123456789.,";
  std::size_t i = from;
  while (i < text.size()) {
    if (kClass.find(text[i]) == std::string_view::npos) {
      ++i;
      continue;
    }
    const std::size_t end = runEnd(text, i, kClass);
    // The run holds at least one character, so end - 1 is a valid index. In normalizeNumbers
    // "3.5%" already reads "3 point 5%" by this step, and the match is "5%".
    if (end < text.size() && text[end] == '%' && isDigit(text[end - 1])) {
      const std::string whole(text.substr(i, end + 1 - i));
      return Match{i, end + 1, {whole, whole}};
    }
    i = end;
  }
  return std::nullopt;
}

std::optional<Match> ordinal(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t end = runEnd(text, i, kDigits);
    // compare clips at the end of the text, so digits that close the text simply match no suffix.
    // Suffixes count in lower case only.
    for (std::string_view suffix : {"st", "nd", "rd", "th"})
      if (text.compare(end, 2, suffix) == 0)
        return Match{i, end + 2, {std::string(text.substr(i, end + 2 - i)), std::string(suffix)}};
    i = end;
  }
  return std::nullopt;
}

std::optional<Match> digitRun(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!isDigit(text[i])) continue;
    const std::size_t end = runEnd(text, i, kDigits);
    return Match{i, end, {std::string(text.substr(i, end - i))}};
  }
  return std::nullopt;
}

// The argument must hold digits only, because each character minus '0' is used as a table index.
// "42" gives " four  two ".
std::string digitByDigit(std::string_view digits) {
  std::string out;
  for (char c : digits) out += " " + std::string(smallNumberWords[static_cast<std::size_t>(c - '0')]) + " ";
  return out;
}

// Fifteen digits always fit 64 bits, so the fallback to 0 is not reached for a run of digits. A
// run such as 1905 gets the year reading of expandNumber.
std::string readDigits(std::string_view digits) {
  if (digits.size() > kLongestQuantity) return digitByDigit(digits);
  return expandNumber(readInteger(digits).value_or(0));
}

// The word characters of a regular-expression word boundary.
bool isWordCharacter(char32_t c) {
  // Letters, marks, decimal digits, connectors such as the underscore and the two zero-width
  // joiners count. A hyphen does not, so an abbreviation next to one is still expanded.
  const auto scalar = static_cast<UChar32>(c);
  return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) != 0 ||
         (U_GET_GC_MASK(scalar) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 || c == 0x200C ||
         c == 0x200D;
}

// Folding ASCII alone maps one scalar to one scalar, so positions in the text stay valid.
char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

bool matchesAt(const std::u32string& text, std::size_t at, std::u32string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (asciiLower(text[at + k]) != word[k]) return false;
  return true;
}

// "St" names a street when a word comes before it and no capitalized name after it.
bool readsAsStreet(const std::u32string& text, std::size_t start, std::size_t end) {
  // "Main St." is a street. "Main St. Paul" has a capitalized word after the gap, and "St. Paul"
  // at the start of the text has no word before it, so both read as saint.
  std::size_t before = start;
  while (before > 0 && platform::unicode::isWhitespace(text[before - 1])) --before;
  // Needs whitespace before the abbreviation and a letter right before that whitespace; a digit or
  // a comma there makes the answer no.
  const bool wordBefore = before < start && before > 0 && u_isalpha(static_cast<UChar32>(text[before - 1]));
  std::size_t after = end;
  // One full stop belongs to the abbreviation and is stepped over before the search for a name.
  if (after < text.size() && text[after] == U'.') ++after;
  const std::size_t gap = after;
  while (after < text.size() && platform::unicode::isWhitespace(text[after])) ++after;
  const bool nameAfter = after > gap && after < text.size() && u_isupper(static_cast<UChar32>(text[after]));
  return wordBefore && !nameAfter;
}

}  // namespace

std::string mapPunctuations(std::string_view text) {
  std::string out(text);
  for (const auto& [from, to] : kPunctuation) out = platform::replaceAll(out, from, to);
  return out;
}

std::string expandAbbreviations(std::string_view input) {
  std::string current(input);
  for (const auto& [abbreviation, expansion] : kAbbreviations) {
    // Decoded again for each row, because earlier rows may have changed the text. The positions
    // below count scalars, not bytes.
    const std::u32string text = platform::unicode::decodeUtf8(current);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t end = i + abbreviation.size();
      if (!matchesAt(text, i, abbreviation)) continue;
      // A digit counts as a word character, so the "st" of "21st" is kept for the ordinal step.
      if (i > 0 && isWordCharacter(text[i - 1])) continue;
      if (end < text.size() && isWordCharacter(text[end])) continue;
      out += platform::unicode::encodeUtf8(std::u32string_view(text).substr(copied, i - copied));
      out += abbreviation == U"st" && readsAsStreet(text, i, end) ? std::string_view("street") : expansion;
      copied = end;
      // The loop's increment then lands on end, the first scalar after the match.
      i = end - 1;
    }
    out += platform::unicode::encodeUtf8(std::u32string_view(text).substr(copied));
    current = std::move(out);
  }
  return current;
}

std::string normalizeNumbers(std::string_view input) {
  // Each step relies on the ones before it. "$1,234.50" loses its comma, becomes " 1234 dollars,
  // 50 cents ", and the last step reads 1234 as "twelve thirty-four" and 50 as "fifty". If
  // decimals ran before dollars, the amount would be split at its point; if the last step ran
  // before ordinals, "21st" would lose its digits and keep a stray "st".
  std::string text(input);
  // 1. Thousands separators go.
  text = replaceMatches(text, runEndingInDigit("", "0123456789,", 3, true),
                        [](const auto& g) { return without(g[1], ','); });
  // 2. Pounds; one is singular.
  text = replaceMatches(text, runEndingInDigit("\u00A3", "0123456789,", 1, false), [](const auto& g) {
    return g[1] + (without(g[1], ',') == "1" ? " pound" : " pounds");
  });
  // 3. Dollars and cents.
  text = replaceMatches(text, runEndingInDigit("$", "0123456789.,", 1, false),
                        [](const auto& g) { return expandDollars(g[1]); });
  // 4. Fractions.
  text = replaceMatches(text, digitsAroundSeparator('/'), [](const auto& g) {
    return expandFraction(readInteger(g[1]).value_or(0), readInteger(g[2]).value_or(1));
  });
  // 5. Decimals: the digits after the point are read one by one ("three point one four").
  text = replaceMatches(text, digitsAroundSeparator('.'), [](const auto& g) {
    // The spaces keep the last step from joining the digits: "3.14" becomes "3 point 1 4", so no
    // "fourteen" is read.
    std::string fraction;
    for (char c : g[2]) fraction += std::string(fraction.empty() ? "" : " ") + c;
    return g[1] + " point " + fraction;
  });
  // 6. Percentages.
  text = replaceMatches(text, percent,
                        [](const auto& g) { return platform::replaceAll(g[1], "%", " percent"); });
  // 7. Ordinals.
  text = replaceMatches(text, ordinal, [](const auto& g) { return " " + ordinalWords(g[0]) + " "; });
  // 8. Whatever digits remain.
  return replaceMatches(text, digitRun, [](const auto& g) { return readDigits(g[0]); });
}

// Punctuation goes first so that a full-width comma can still act as a thousands separator.
// Abbreviations go before numbers, while digits still touch their neighbours: "5ft" is left alone,
// whereas " five ft" would match "ft" as a word.
std::string normalize(std::string_view text) {
  return normalizeNumbers(expandAbbreviations(mapPunctuations(text)));
}

std::string cardinalWords(std::int64_t n) {
  if (n < 0) {
    // The most negative value has no positive counterpart; its digits still read.
    if (n == std::numeric_limits<std::int64_t>::min()) return "minus" + digitByDigit("9223372036854775808");
    return "minus " + cardinalWords(-n);
  }
  if (n < 20) return std::string(smallNumberWords[static_cast<std::size_t>(n)]);
  if (n < 100) {
    std::string words(tensWords[static_cast<std::size_t>(n / 10)]);
    if (n % 10 != 0) words += "-" + std::string(smallNumberWords[static_cast<std::size_t>(n % 10)]);
    return words;
  }
  if (n < 1000) {
    std::string words = std::string(smallNumberWords[static_cast<std::size_t>(n / 100)]) + " hundred";
    if (n % 100 != 0) words += " " + cardinalWords(n % 100);
    return words;
  }
  // From 1000 up, the scales that occur are joined with commas: 1,000,005 gives "one million",
  // skips "thousand", and the remainder 5 adds ", five".
  std::string words;
  for (const auto& [value, name] : kScales) {
    if (n < value) continue;
    // The count before a scale name can itself pass 999, above the trillions, and is then spelled
    // with scales of its own. The recursion ends because n / value is smaller than n.
    words += (words.empty() ? "" : ", ") + cardinalWords(n / value) + " " + std::string(name);
    n %= value;
  }
  if (n > 0) words += (words.empty() ? "" : ", ") + cardinalWords(n);
  return words;
}

std::string ordinalize(std::string_view words) {
  // Only the part after the last space or hyphen changes: "one hundred" becomes "one hundredth",
  // and "twenty" becomes "twentieth".
  const std::size_t cut = words.find_last_of(" -");
  const std::string_view last = cut == std::string_view::npos ? words : words.substr(cut + 1);
  std::string ordinal;
  for (const auto& [cardinal, exception] : kOrdinalExceptions)
    if (last == cardinal) ordinal = exception;
  if (ordinal.empty())
    ordinal = !last.empty() && last.back() == 'y' ? std::string(last.substr(0, last.size() - 1)) + "ieth"
                                                  : std::string(last) + "th";
  if (cut == std::string_view::npos || cut == 0) return ordinal;
  return std::string(words.substr(0, cut + 1)) + ordinal;
}

std::string ordinalWords(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  const std::optional<std::int64_t> value = readInteger(text.substr(0, digits));
  // Reached when the digits overflow 64 bits. In normalizeNumbers they then stay in the text, and
  // the last step reads them one by one.
  if (!value) return std::string(text);
  return ordinalize(cardinalWords(*value));
}

std::string expandNumber(std::int64_t n) {
  // The order of the tests matters: 2000 must be caught before the test for whole hundreds, which
  // would say "twenty hundred". 2005 gives "two thousand five", 1900 "nineteen hundred", 1905
  // "nineteen oh five" and 2024 "twenty twenty-four". 1000 and 3000 fall outside the range and
  // read as cardinals.
  if (n >= 1001 && n <= 2999) {
    if (n == 2000) return " two thousand ";
    if (n >= 2001 && n <= 2009) return " two thousand " + cardinalWords(n % 100) + " ";
    if (n % 100 == 0) return " " + cardinalWords(n / 100) + " hundred ";
    if (n % 100 <= 9) return " " + cardinalWords(n / 100) + " oh " + cardinalWords(n % 100) + " ";
    return " " + cardinalWords(n / 100) + " " + cardinalWords(n % 100) + " ";
  }
  return " " + cardinalWords(n) + " ";
}

std::string expandFraction(std::int64_t numerator, std::int64_t denominator) {
  const bool one = numerator == 1;
  // Halves and quarters need their own words, as the ordinals would give "second" and "fourth".
  // Other denominators use the ordinal, with an "s" unless the numerator is 1: 2/3 is "two
  // thirds".
  if (denominator == 2) return one ? " one half " : " " + cardinalWords(numerator) + " halves ";
  if (denominator == 4) return one ? " one quarter " : " " + cardinalWords(numerator) + " quarters ";
  const std::string ordinal = ordinalize(cardinalWords(denominator));
  return " " + cardinalWords(numerator) + " " + ordinal + (one ? " " : "s ");
}

std::string expandDollars(std::string_view amount) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Splits at each point. ".5" gives an empty first piece, which whole reads as 0, so the result
  // is " 50 cents ".
  for (std::size_t dot = amount.find('.'); dot != std::string_view::npos; dot = amount.find('.', start)) {
    pieces.push_back(amount.substr(start, dot - start));
    start = dot + 1;
  }
  pieces.push_back(amount.substr(start));
  const auto whole = [&](std::string_view piece) { return readInteger(without(piece, ',')).value_or(0); };
  // The amount keeps its point here, so "3.141" becomes " 3.141 dollars " and the decimal step
  // then reads "3 point 1 4 1".
  if (pieces.size() > 2 || (pieces.size() == 2 && pieces[1].size() > 2))
    return " " + std::string(amount) + " dollars ";
  const std::int64_t dollars = whole(pieces[0]);
  std::int64_t cents = pieces.size() == 2 ? whole(pieces[1]) : 0;
  // Cents are hundredths: ".5" is fifty.
  if (pieces.size() == 2 && pieces[1].size() == 1) cents *= 10;
  const std::string dollarUnit = dollars == 1 ? "dollar" : "dollars";
  const std::string centUnit = cents == 1 ? "cent" : "cents";
  // A part that is zero is left out: "5.00" gives " 5 dollars ", and "1.05" gives " 1 dollar, 5
  // cents ".
  if (dollars != 0 && cents != 0)
    return " " + std::to_string(dollars) + " " + dollarUnit + ", " + std::to_string(cents) + " " + centUnit +
           " ";
  if (dollars != 0) return " " + std::to_string(dollars) + " " + dollarUnit + " ";
  if (cents != 0) return " " + std::to_string(cents) + " " + centUnit + " ";
  return " zero dollars ";
}

}  // namespace rivulet::LuxTtsEnglishNormalizer
