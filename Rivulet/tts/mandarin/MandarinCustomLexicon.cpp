/*
 * Keeps a table of words with fixed readings and finds the longest of them at a given place in a
 * text. A file passes through three stages: its bytes are read and checked as UTF-8, its lines are
 * cut into a word and its tokens, and each token is then parsed as pinyin or, after "@", as
 * bopomofo. Any error throws before a lexicon exists, so a half-read one is not handed out.
 * Matching works on characters, not bytes, and relies on the longest key's length recorded at
 * construction.
 */
#include "Rivulet/tts/mandarin/MandarinCustomLexicon.hpp"

#include <algorithm>
#include <set>

#include "Rivulet/tts/mandarin/MandarinBopomofoMap.hpp"
#include "Rivulet/tts/mandarin/MandarinInputError.hpp"
#include "Rivulet/tts/mandarin/MandarinPinyinNormalizer.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

MandarinInputError failure(const std::string& detail) {
  return MandarinInputError("MandarinCustomLexicon: " + detail);
}

// Collected once from the symbols the encoder can write, the five tone digits and the punctuation
// that passes unchanged. The pinyin keys of the maps are not included.
const std::set<std::string, std::less<>>& allowedBopomofoCharacters() {
  static const std::set<std::string, std::less<>> set = [] {
    std::set<std::string, std::less<>> characters;
    for (const auto* map : {&MandarinBopomofoMap::initialMap(), &MandarinBopomofoMap::finalMap()})
      for (const auto& [key, symbol] : *map) characters.insert(symbol);
    for (const char* digit : {"1", "2", "3", "4", "5"}) characters.insert(digit);
    for (const std::string& mark : MandarinBopomofoMap::allowedPunctuation()) characters.insert(mark);
    return characters;
  }();
  return set;
}

MandarinCustomLexicon::Token parseToken(const std::string& word, const std::string& token) {
  if (token.empty()) throw failure("'" + word + "' has an empty token");
  if (token.front() == '@') {
    // The text after "@" is kept as written. Only its characters are checked, not their order, so
    // a tone digit in front of its syllable is accepted.
    const std::string rest = token.substr(1);
    if (rest.empty()) throw failure("'" + word + "' has a bare '@' token");
    for (const std::string& character : platform::unicode::graphemeClusters(rest))
      if (!allowedBopomofoCharacters().contains(character))
        throw failure("'" + word + "' bopomofo token contains char '" + character +
                      "' that is not in the v1.1-zh vocab");
    return MandarinCustomLexicon::Bopomofo{rest};
  }
  const std::optional<MandarinSyllable> syllable = MandarinPinyinNormalizer::parseDigitForm(token);
  if (!syllable)
    throw failure("'" + word + "' has invalid pinyin token '" + token +
                  "' (expected base+tone-digit, e.g. 'zi4')");
  // A trial run whose result is dropped: a syllable without an encoding is refused while the
  // lexicon is built, not when a text uses it. Erhua can stay false, since it only adds a symbol
  // and does not affect success.
  if (!MandarinBopomofoMap::encode(syllable->base, syllable->tone, false))
    throw failure("'" + word + "' token '" + token + "' parsed but MandarinBopomofoMap can't encode it");
  return *syllable;
}

std::vector<std::string> splitWhitespace(std::string_view line) {
  std::vector<std::string> pieces;
  std::string current;
  for (const std::string& character : platform::unicode::graphemeClusters(line)) {
    const std::u32string scalars = platform::unicode::decodeUtf8(character);
    // The first scalar of a cluster decides. A run of white space gives no empty pieces, because
    // `current` is stored only when it holds something.
    if (!scalars.empty() && platform::unicode::isWhitespace(scalars.front())) {
      if (!current.empty()) pieces.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      current.clear();
    } else {
      current += character;
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// Horizontal white space only; a line break is never trimmed.
std::string trimHorizontal(std::string_view line) {
  std::u32string scalars = platform::unicode::decodeUtf8(line);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && platform::unicode::isSpaceOrTab(scalars[begin])) ++begin;
  while (end > begin && platform::unicode::isSpaceOrTab(scalars[end - 1])) --end;
  // For a line of blanks both ends meet and the result is empty.
  return platform::unicode::encodeUtf8(std::u32string_view(scalars).substr(begin, end - begin));
}

}  // namespace

// The longest key is counted in grapheme clusters and read from the member, as the parameter has
// been moved from. longestMatch uses it as its upper bound.
MandarinCustomLexicon::MandarinCustomLexicon(Entries entries) : entries_(std::move(entries)) {
  for (const auto& [word, tokens] : entries_)
    maxKeyCharCount_ =
        std::max(maxKeyCharCount_, static_cast<int>(platform::unicode::graphemeClusters(word).size()));
}

MandarinCustomLexicon MandarinCustomLexicon::fromTexts(
    const std::map<std::string, std::vector<std::string>, std::less<>>& entries) {
  Entries parsed;
  for (const auto& [word, tokens] : entries) {
    if (word.empty()) throw failure("empty word");
    if (tokens.empty()) throw failure("'" + word + "' has no tokens");
    std::vector<Token>& out = parsed[word];
    // The first bad token throws and discards the words parsed so far.
    for (const std::string& token : tokens) out.push_back(parseToken(word, token));
  }
  return MandarinCustomLexicon(std::move(parsed));
}

MandarinCustomLexicon MandarinCustomLexicon::parse(std::string_view text) {
  std::map<std::string, std::vector<std::string>, std::less<>> entries;
  std::size_t start = 0;
  int number = 0;
  // The end position itself is allowed, so empty text and text closed by a newline get one last
  // empty line, which is skipped. The missing newline then ends the loop.
  while (start <= text.size()) {
    // Blank and comment lines are counted too, so the number in a message matches the file.
    ++number;
    const std::size_t end = text.find('\n', start);
    // A line ending in CR LF needs two trims: in "字 zi4 \r" the carriage return shields the space
    // before it, which goes only once the return is removed.
    const std::string line = trimHorizontal(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // A carriage return before the line feed belongs to the line break, not to a token.
    const std::string trimmed =
        !line.empty() && line.back() == '\r' ? trimHorizontal(line.substr(0, line.size() - 1)) : line;
    // "#" marks a comment only at the start of a line; further along it is read as part of a
    // token.
    if (!trimmed.empty() && trimmed.front() != '#') {
      // "银行 yin2 hang2" gives the word "银行" and two tokens. White space therefore cannot be part
      // of a word in a file, and the number of tokens is not compared with the number of
      // characters.
      std::vector<std::string> pieces = splitWhitespace(trimmed);
      if (pieces.size() < 2)
        throw failure("line " + std::to_string(number) + " has no tokens: '" + trimmed + "'");
      // Within one text a repeated word is an error, unlike in merged, where the second lexicon's
      // entry replaces the first.
      if (entries.contains(pieces.front()))
        throw failure("duplicate word '" + pieces.front() + "' on line " + std::to_string(number));
      entries[pieces.front()] = std::vector<std::string>(pieces.begin() + 1, pieces.end());
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fromTexts(entries);
}

MandarinCustomLexicon MandarinCustomLexicon::load(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = platform::files::read(file);
  // An unreadable file raises a filesystem error, while bad content raises the lexicon's own input
  // error, so callers can tell the two apart.
  if (!bytes)
    throw std::filesystem::filesystem_error("cannot read", file,
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  // Checked before parsing, because the later steps decode the text into scalars and clusters.
  if (!platform::unicode::isValidUtf8(*bytes)) throw failure("file is not valid UTF-8 at " + file.string());
  return parse(*bytes);
}

MandarinCustomLexicon MandarinCustomLexicon::merged(const MandarinCustomLexicon& other) const {
  Entries entries = entries_;
  // On a shared word `other` wins with its whole token list. Both sources stay unchanged, and the
  // constructor works out the longest key anew.
  for (const auto& [word, tokens] : other.entries_) entries[word] = tokens;
  return MandarinCustomLexicon(std::move(entries));
}

// Gives the number of characters matched and a pointer to the entry's tokens. The pointer leads
// into this lexicon and must not outlive it. `chars` should hold one grapheme cluster per element,
// the unit the key lengths are counted in.
std::optional<std::pair<int, const std::vector<MandarinCustomLexicon::Token>*>>
MandarinCustomLexicon::longestMatch(const std::vector<std::string>& chars, std::size_t start) const {
  // The check on `start` also keeps the subtraction below from wrapping around.
  if (entries_.empty() || start >= chars.size()) return std::nullopt;
  const int longest = std::min(static_cast<int>(chars.size() - start), maxKeyCharCount_);
  // Longer words go first so that a short entry cannot hide them: with "银" and "银行" as keys, the
  // text "银行家" at 0 starts at length 2 and returns "银行".
  for (int length = longest; length >= 1; --length) {
    std::string word;
    for (int i = 0; i < length; ++i) word += chars[start + i];
    if (const auto found = entries_.find(word); found != entries_.end())
      return std::pair{length, &found->second};
  }
  return std::nullopt;
}

}  // namespace rivulet
