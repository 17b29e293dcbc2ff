#include "text_processing/src/tn/en/Whitelist.hpp"

#include <unordered_map>

#include "text_processing/src/core/Text.hpp"
#include "text_processing/src/tn/en/Digits.hpp"

namespace text_processing::tn::en::whitelist {
namespace {

const std::unordered_map<std::string_view, std::string_view>& whitelist() {
  static const std::unordered_map<std::string_view, std::string_view> kWhitelist = {
      {"Dr.", "doctor"},
      {"Dr", "doctor"},
      {"Mrs.", "misses"},
      {"Mrs", "misses"},
      {"Mr.", "mister"},
      {"Mr", "mister"},
      {"Ms.", "miss"},
      {"Ms", "miss"},
      {"St.", "saint"},
      {"St", "saint"},
      {"Prof.", "professor"},
      {"Jr.", "junior"},
      {"Sr.", "senior"},
      {"Gen.", "general"},
      {"Gov.", "governor"},
      {"Sgt.", "sergeant"},
      {"Capt.", "captain"},
      {"Lt.", "lieutenant"},
      {"Rev.", "reverend"},
      {"e.g.", "for example"},
      {"i.e.", "that is"},
      {"etc.", "et cetera"},
      {"vs.", "versus"},
      {"vs", "versus"},
      {"ft.", "feet"},
      {"in.", "inches"},
      {"oz.", "ounces"},
      {"lb.", "pounds"},
      {"lbs.", "pounds"},
      {"Ave.", "avenue"},
      {"Blvd.", "boulevard"},
      {"Dept.", "department"},
      {"Inc.", "incorporated"},
      {"Corp.", "corporation"},
      {"Ltd.", "limited"},
      {"Co.", "company"},
      {"No.", "number"},
      {"approx.", "approximately"},
      {"tv", "TV"},
      {"ssn", "SSN"},
      {"401(k)", "four oh one k"}};
  return kWhitelist;
}

}  // namespace

std::optional<std::string> mergeInitials(std::string_view text) {
  // Two full stops in a row end the initials and a sentence: not one abbreviation.
  if (text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos)
    return std::nullopt;
  // A sentence's full stop before the initials ("home. U.S.") is not one of them.
  if (!isUpper(text.front())) return std::nullopt;
  std::string letters;
  std::size_t pieces = 0;
  const auto words = splitAt(text, ' ');
  for (auto word : words) {
    // Spaced initials are one letter each ("J. R. R."); "B. U.S.A." is a word, a full stop and
    // an acronym.
    if (words.size() > 1 && word.size() > 2) return std::nullopt;
    for (auto piece : splitAt(word, '.')) {
      if (piece.empty()) continue;
      if (piece.size() != 1 || !isUpper(piece[0])) return std::nullopt;
      letters += piece[0];
      ++pieces;
    }
  }
  if (pieces < 2) return std::nullopt;
  return letters;
}

std::optional<std::string> parse(std::string_view text) {
  const std::string_view t = text::trim(text);
  const auto found = whitelist().find(t);
  if (found != whitelist().end()) return std::string(found->second);
  return mergeInitials(t);
}

}  // namespace text_processing::tn::en::whitelist
