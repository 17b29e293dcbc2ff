// Word casing and label reading of the electronic-address parser.
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text_processing/src/tn/en/Digits.hpp"
#include "text_processing/src/tn/en/Electronic.hpp"
#include "text_processing/src/tn/en/NumberWords.hpp"

namespace text_processing::tn::en::electronic {
namespace {

using WordSet = std::unordered_set<std::string_view>;

// The sets hold lower-case words, so callers must lower the word before looking it up. Each set is
// built on the first call and views string literals, which live as long as the program.
const WordSet& protocolUpper() {
  static const WordSet kSet = {"http", "https", "www", "ftp"};
  return kSet;
}
const WordSet& gtld() {
  static const WordSet kSet = {"com", "org", "net", "edu", "gov", "mil", "int", "info", "biz", "io"};
  return kSet;
}
// Several of these are ordinary words too, such as "it", "in" and "no", so caseWord gives capitals
// only in an address or as the last label.
const WordSet& cctld() {
  static const WordSet kSet = {"de", "fr", "it", "sm", "uk", "us", "ca", "au", "jp", "cn", "ru", "es",
                               "nl", "se", "no", "fi", "dk", "pl", "br", "in", "mx", "kr", "ch", "at",
                               "be", "pt", "gr", "ie", "cz", "hu", "ro", "tr", "za", "nz", "sg", "hk"};
  return kSet;
}
const WordSet& brand() {
  static const WordSet kSet = {"nvidia", "cuda", "dgx", "rtx", "basepod"};
  return kSet;
}
// Repeats the words of brand(), because splitWords cuts by this list alone and caseWord can
// capitalize only pieces that were cut out.
const WordSet& words() {
  static const WordSet kSet = {"drive",     "sim",     "early", "access", "program",    "rtx",
                               "developer", "basepod", "cuda",  "cv",     "enterprise", "services",
                               "nvidia",    "dgx",     "pro",   "help"};
  return kSet;
}

// `word` cut into pieces of the word list, longest piece first; nothing when it does not
// split completely.
std::optional<std::vector<std::string_view>> splitWords(std::string_view word) {
  // Takes the longest match each time and never goes back: "program" is one piece, not "pro" and a
  // rest, and "programs" fails on its final "s". The pieces are views into the caller's string.
  std::vector<std::string_view> pieces;
  while (!word.empty()) {
    std::size_t length = word.size();
    while (length > 0 && !words().contains(word.substr(0, length))) --length;
    if (length == 0) return std::nullopt;
    pieces.push_back(word.substr(0, length));
    word.remove_prefix(length);
  }
  return pieces;
}

// A character without a word gives nothing, and renderLabel then skips it.
std::optional<std::string_view> symbolWord(char c) {
  switch (c) {
    case '&':
      return "ampersand";
    case '+':
      return "plus";
    case '-':
      return "dash";
    case '_':
      return "underscore";
    case '~':
      return "tilde";
    default:
      return std::nullopt;
  }
}

}  // namespace

// Chooses the case by the first rule that fits, so the order matters: compound words, "jpg",
// protocols, brands, country codes, then the last label.
std::string caseWord(std::string_view word, bool inAddress, bool isLast) {
  const std::string w = asciiLower(word);
  if (inAddress && !isLast) {
    // A split counts only from two pieces up: "earlyaccess" gives "early access". A word that is
    // itself one piece goes on to the rules below.
    if (auto pieces = splitWords(w); pieces && pieces->size() >= 2) {
      std::string out;
      for (auto piece : *pieces) {
        if (!out.empty()) out += ' ';
        out += brand().contains(piece) ? asciiUpper(piece) : std::string(piece);
      }
      return out;
    }
  }
  if (w == "jpg") return "jpeg";
  if (protocolUpper().contains(w)) return asciiUpper(w);
  if (inAddress && brand().contains(w)) return asciiUpper(w);
  if (cctld().contains(w)) return inAddress || isLast ? asciiUpper(w) : w;
  // In an address, a last label in neither domain list is put in capitals, while the general ones
  // such as "com" stay in lower case.
  if (isLast) {
    if (gtld().contains(w)) return w;
    if (inAddress) return asciiUpper(w);
  }
  return w;
}

// A label of letters is cased as a whole. A mixed one is read in runs: "abc-12" gives "abc dash
// one two".
std::string renderLabel(std::string_view label, bool inAddress, bool isLast) {
  if (label.empty()) return {};
  if (isLetters(label)) return caseWord(label, inAddress, isLast);
  std::string out;
  auto push = [&out](std::string_view token) {
    if (!out.empty()) out += ' ';
    out += token;
  };
  for (std::size_t i = 0; i < label.size();) {
    if (isLetter(label[i])) {
      std::size_t j = i;
      while (j < label.size() && isLetter(label[j])) ++j;
      // A letter run inside a mixed label never counts as last, so it misses the casing of a
      // domain ending.
      push(caseWord(label.substr(i, j - i), inAddress, false));
      i = j;
      continue;
    }
    if (isDigit(label[i])) {
      push(unitWord(static_cast<unsigned>(label[i] - '0')));
    } else if (auto word = symbolWord(label[i])) {
      push(*word);
    }
    ++i;
  }
  return out;
}

}  // namespace text_processing::tn::en::electronic
