/*
 * Turns token ids into text with a vocabulary read from a JSON object of id keys and piece
 * strings. The file constructor rejects a malformed file as a whole but passes over keys that are
 * not integers. decode() joins the pieces, turns word marks into spaces and trims the ends, while
 * piece() hands out a single entry unchanged. Lookups only read the map.
 */
#include "Rivulet/asr/streaming/Tokenizer.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace {

// U+2581, three bytes in UTF-8, which SentencePiece vocabularies use for the space before a word.
constexpr std::string_view kWordMark = "\u2581";

// Space separators (Unicode category Zs) and the tab, as UTF-8.
bool isPlainWhitespace(char32_t c) {
  // Line breaks are not in the list, so trimming stops at them.
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; a broken sequence reads as one byte.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
  // `at` must lie inside the text.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // Keeps the lead byte's payload bits. For E3 80 80 the length is 3, the mask 0x0F and the lead
  // gives 3; two shifts by six bits make 0x3000, the ideographic space.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {value, length};
}

std::string trimPlainWhitespace(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [c, length] = codePointAt(text, begin);
    if (!isPlainWhitespace(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes (10xxxxxx) to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const auto [c, length] = codePointAt(text, start);
    // A tail that does not decode to exactly the bytes up to `end` is malformed and is kept.
    if (start + length != end || !isPlainWhitespace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

Tokenizer::Tokenizer(const std::filesystem::path& vocabPath) {
  // A folder, a pipe or a device in its place counts as no file.
  const std::optional<std::string> text =
      platform::files::readOr(vocabPath, [](const platform::PosixError&) {});
  if (!text) throw StreamingAsrError::unreadableFile(vocabPath.string());
  const nlohmann::json json = platform::parseBoundedJson(*text, std::nothrow);
  if (json.is_discarded()) throw StreamingAsrError::invalidVocabulary(vocabPath.string(), "not JSON");
  if (!json.is_object()) throw StreamingAsrError::invalidVocabulary(vocabPath.string(), "not a JSON object");
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string())
      throw StreamingAsrError::invalidVocabulary(vocabPath.string(),
                                                 "the value of \"" + key + "\" is not a string");
    // Counts keys that are not ids too, so it can exceed the size of the map.
    ++entryCount_;
    // Different spellings such as "07" and "7" give the same id; the one visited later wins.
    if (const auto id = parseId(key)) idToToken_[*id] = value.get<std::string>();
  }
}

// The count is taken from the member, as the parameter has been moved from; idToToken_ must
// therefore be declared before entryCount_.
Tokenizer::Tokenizer(std::unordered_map<std::int64_t, std::string> idToToken)
    : idToToken_(std::move(idToToken)), entryCount_(idToToken_.size()) {}

// Accepts an optional sign and decimal digits: "+12" gives 12 and "-3" gives -3, while "", "+",
// "+-3" and "12a" give nullopt. The plus is dropped because std::from_chars does not accept one.
std::optional<std::int64_t> Tokenizer::parseId(std::string_view key) {
  bool negative = false;
  if (!key.empty() && (key.front() == '+' || key.front() == '-')) {
    negative = key.front() == '-';
    key.remove_prefix(1);
  }
  if (key.empty()) return std::nullopt;
  for (const char c : key)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse with the sign attached so that the most negative value stays in range.
  const std::string digits = (negative ? "-" : "") + std::string(key);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number beyond 64 bits ends here as nullopt.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Ids without an entry are skipped. Marks are replaced after joining, so one split between two
// pieces is still found. The pieces "▁he", "llo", "▁world" give " hello world", trimmed to "hello
// world".
std::string Tokenizer::decode(std::span<const std::int64_t> ids) const {
  std::string joined;
  for (const std::int64_t id : ids) {
    const auto found = idToToken_.find(id);
    if (found != idToToken_.end()) joined += found->second;
  }
  std::string spaced;
  spaced.reserve(joined.size());
  for (std::size_t at = 0; at < joined.size();) {
    if (joined.compare(at, kWordMark.size(), kWordMark) == 0) {
      spaced += ' ';
      at += kWordMark.size();
    } else {
      spaced += joined[at++];
    }
  }
  return trimPlainWhitespace(spaced);
}

// Keeps the word mark, unlike decode().
std::optional<std::string> Tokenizer::piece(std::int64_t id) const {
  const auto found = idToToken_.find(id);
  if (found == idToToken_.end()) return std::nullopt;
  return found->second;
}

}  // namespace rivulet
