#include "text_processing/src/itn/en/Whitelist.hpp"

#include <array>

#include "text_processing/src/core/Text.hpp"

namespace text_processing::itn::en::whitelist {
namespace {

// How a phrase is written in cased text: as the table writes it, with its own capitals
// (*7-Eleven*), or as a title, written only before a name (*mister John* is Mr. John, *the
// doctor* stays). A title that is also an everyday word (*she misses John*) counts only when
// the speaker's text capitalises it.
enum class Kind { phrase, title, capitalisedTitle };

struct Replacement {
  std::string_view spoken;
  std::string_view written;
  bool wholeTextOnly;
  Kind kind = Kind::phrase;
  std::string_view casedWritten = {};  // empty: `written`
};

constexpr std::array<Replacement, 12> kReplacements{{
    {"l g a eleven fifty", "LGA 1150", false},
    {"p c i e x eight", "PCIe x8", true},
    {"s and p five hundred", "S&P 500", false},
    {"seven eleven", "7-eleven", false, Kind::phrase, "7-Eleven"},
    {"cat five e", "CAT5e", true},
    {"c u d n n", "cuDNN", true},
    {"r t x", "RTX", true},
    {"for example", "e.g.", false},
    {"doctor", "dr.", false, Kind::title, "Dr."},
    {"misses", "mrs.", false, Kind::capitalisedTitle, "Mrs."},
    {"mister", "mr.", false, Kind::title, "Mr."},
    {"saint", "st.", false, Kind::title, "St."},
}};

bool isWordByte(char c) {
  return text::isAsciiLetter(c) || text::isAsciiDigit(c) || static_cast<unsigned char>(c) >= 0x80;
}

// The first occurrence of `phrase` in `text` that stands as whole words.
std::size_t findWhole(std::string_view text, std::string_view phrase) {
  for (auto at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + 1)) {
    const bool startsWord = at == 0 || !isWordByte(text[at - 1]);
    const std::size_t end = at + phrase.size();
    const bool endsWord = end == text.size() || !isWordByte(text[end]);
    if (startsWord && endsWord) return at;
  }
  return std::string_view::npos;
}

// The written form, with its first character upper-cased when the spoken one is upper case.
std::string cased(std::string_view written, std::string_view spokenStart) {
  return text::startsWithUpper(spokenStart) ? text::upperFirst(written) : std::string(written);
}

// The written form of `entry` in cased text, or nothing when the phrase stays a word there.
std::optional<std::string> casedForm(const Replacement& entry, std::string_view spoken,
                                     const Surroundings& around) {
  if (entry.kind != Kind::phrase) {
    if (!text::startsWithUpper(around.nextWord)) return std::nullopt;
    if (entry.kind == Kind::capitalisedTitle && !text::startsWithUpper(spoken)) return std::nullopt;
  }
  return cased(entry.casedWritten.empty() ? entry.written : entry.casedWritten, spoken);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
  const std::string lowerText = text::lower(text);
  const std::string_view trimmedLower = text::trim(lowerText);
  std::string working(text);
  bool found = false;
  for (const auto& entry : kReplacements) {
    if (entry.wholeTextOnly) {
      if (trimmedLower == entry.spoken) return std::string(entry.written);
      continue;
    }
    if (findWhole(lowerText, entry.spoken) == std::string_view::npos) continue;
    found = true;
    // Replace in the text as already changed by earlier phrases. Where lower-casing changed
    // its length the positions do not line up, so the lower-case text is worked on instead.
    std::string workingLower = text::lower(working);
    if (workingLower.size() != working.size()) working = workingLower;
    const auto at = findWhole(workingLower, entry.spoken);
    if (at == std::string_view::npos) continue;
    const std::string written = cased(entry.written, std::string_view(working).substr(at));
    working.replace(at, entry.spoken.size(), written);
  }
  if (!found) return std::nullopt;
  return working;
}

std::optional<std::string> parsePhrase(std::string_view text, const Surroundings& around) {
  const text::Phrase phrase(text);
  for (const auto& entry : kReplacements) {
    if (phrase.lower() != entry.spoken) continue;
    if (entry.wholeTextOnly) return std::string(entry.written);
    if (around.cased) return casedForm(entry, phrase.spoken(), around);
    return cased(entry.written, phrase.spoken());
  }
  return std::nullopt;
}

}  // namespace text_processing::itn::en::whitelist
