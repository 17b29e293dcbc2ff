/*
 * Parses lines of a character and a reading into a numbered label set. The constructor first
 * collects the entries in file order, then sorts the distinct readings into labels, and only then
 * can it give each character its label indices, because an index is a position in the finished
 * sorted list. A malformed line throws, so no partly filled catalog comes out. The lookups
 * afterwards only read.
 */
#include "Rivulet/tts/mandarin/MandarinPolyphoneCatalog.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && isSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

MandarinPolyphoneCatalog MandarinPolyphoneCatalog::load(const std::filesystem::path& file) {
  std::optional<std::string> bytes = platform::files::read(file);
  if (!bytes) throw std::runtime_error("No file at " + file.string());
  if (!platform::unicode::isValidUtf8(*bytes))
    throw std::runtime_error(file.string() + " is not valid UTF-8");
  return MandarinPolyphoneCatalog(*bytes);
}

MandarinPolyphoneCatalog::MandarinPolyphoneCatalog(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Either character ends a line, so "\r\n" yields an extra empty line, which the check below
    // skips along with blank lines and "#" comments.
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line =
        trimSpaces(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (!line.empty() && line.front() != '#') {
      const std::size_t separator = line.find_first_of(" \t");
      if (separator == std::string_view::npos)
        throw MandarinAssetError::catalogMalformed("expected '<hanzi><sep><bopomofo>', got '" +
                                                   std::string(line) + "'");
      // The character is kept byte for byte, without the NFC step the readings get, so a lookup
      // has to use the same encoding as the file.
      const std::string character(line.substr(0, separator));
      if (platform::unicode::graphemeClusters(character).size() != 1)
        throw MandarinAssetError::catalogMalformed("expected single hanzi in column 1, got '" + character +
                                                   "'");
      const std::string reading(trimSpaces(line.substr(separator)));
      if (reading.empty())
        throw MandarinAssetError::catalogMalformed("empty bopomofo for '" + character + "'");
      entries.emplace_back(character, reading);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::set<std::string> readings;
  for (const auto& [character, reading] : entries) {
    // Characters keep the order of their first appearance, unlike the labels, which are sorted.
    if (std::find(chars_.begin(), chars_.end(), character) == chars_.end()) chars_.push_back(character);
    readings.insert(platform::unicode::normalizeNfc(reading));
  }
  // The set is already sorted and free of duplicates, so readings c, a, c become labels a, c with
  // indices 0 and 1. A new reading in the file can therefore shift the indices of those sorted
  // after it.
  labels_.assign(readings.begin(), readings.end());
  for (const auto& [character, reading] : entries) {
    // The search always hits, since the same NFC form of this reading went into the set above.
    const auto label =
        std::lower_bound(labels_.begin(), labels_.end(), platform::unicode::normalizeNfc(reading));
    const int index = static_cast<int>(label - labels_.begin());
    std::vector<int>& candidates = candidatesByChar_[character];
    // A repeated line adds no second candidate; the candidates stay in file order, not index
    // order.
    if (std::find(candidates.begin(), candidates.end(), index) == candidates.end())
      candidates.push_back(index);
  }
}

std::string MandarinPolyphoneCatalog::toneDigitForm(std::string_view label) {
  // An empty label has no last character to inspect and stays empty, without the "1".
  if (label.empty()) return std::string(label);
  const std::vector<std::string> characters = platform::unicode::graphemeClusters(label);
  const std::pair<const char*, char> marks[] = {
      {"\u02CA", '2'}, {"\u02C7", '3'}, {"\u02CB", '4'}, {"\u02D9", '5'}};
  for (const auto& [mark, digit] : marks)
    if (characters.back() == mark)
      return std::string(label.substr(0, label.size() - characters.back().size())) + digit;
  return std::string(label) + "1";
}

// Returns null for an unknown character; otherwise the pointer refers into this catalog and must
// not outlive it.
const std::vector<int>* MandarinPolyphoneCatalog::candidates(std::string_view character) const {
  const auto found = candidatesByChar_.find(character);
  return found == candidatesByChar_.end() ? nullptr : &found->second;
}

std::optional<std::string> MandarinPolyphoneCatalog::bopomofo(int label) const {
  if (label < 0 || label >= static_cast<int>(labels_.size())) return std::nullopt;
  return labels_[label];
}

}  // namespace rivulet
