/*
 * Encodes text to vocabulary ids by byte-level BPE, using tables read once from a tokenizer.json.
 * The constructor fills the vocabulary, merge ranks and added tokens and then builds the split
 * pattern. encode cuts text into pieces, maps each byte to a printable symbol, lets bpe join
 * symbols by rank and looks up the results. The merge keys, the vocabulary and the byte table must
 * share one alphabet, or lookups find nothing.
 */
#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/detail/NeuTtsSplitPattern.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using Json = nlohmann::json;

// True only when pattern.Regex exists and is a string. splitPatternOf relies on this to index both
// keys unchecked, since operator[] on a const JSON object requires the key to exist.
bool isPatternHolder(const Json& node) {
  if (!node.is_object()) return false;
  const auto type = node.find("type");
  const auto pattern = node.find("pattern");
  if (type == node.end() || !type->is_string() || *type != "Split") return false;
  if (pattern == node.end() || !pattern->is_object()) return false;
  const auto regex = pattern->find("Regex");
  return regex != pattern->end() && regex->is_string();
}

// The pre-tokenizer's own "Split" pattern, else the first one among its "pretokenizers".
std::optional<std::string> splitPatternOf(const Json& root) {
  const auto preTokenizer = root.find("pre_tokenizer");
  if (preTokenizer == root.end() || !preTokenizer->is_object()) return std::nullopt;
  if (isPatternHolder(*preTokenizer)) return (*preTokenizer)["pattern"]["Regex"].get<std::string>();
  const auto list = preTokenizer->find("pretokenizers");
  if (list == preTokenizer->end() || !list->is_array()) return std::nullopt;
  for (const Json& element : *list)
    if (isPatternHolder(element)) return element["pattern"]["Regex"].get<std::string>();
  return std::nullopt;
}

// Reads a JSON integer that fits a signed 64-bit value. The unsigned case goes first because the
// library also reports unsigned numbers as integers, and the range check would then be skipped. A
// float such as 5.0 gives none.
std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Brings both merge forms to the one key bpe looks up: "a b" and ["a", "b"] both give "a b".
std::optional<std::string> mergeKey(const Json& entry) {
  if (entry.is_string()) return entry.get<std::string>();
  if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string())
    return entry[0].get<std::string>() + " " + entry[1].get<std::string>();
  return std::nullopt;
}

}  // namespace

// Alternatives are tried in order at each place. Successive matches in "Hi 42" are "Hi", a lone
// space, "4" and "2": digits stand singly and do not take a leading space, while a word does.
const std::string_view NeuTtsBpeTokenizer::kDefaultSplitPattern =
    "(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|\\p{N}| "
    "?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|\\s*[\\r\\n]+|"
    "\\s+(?!\\S)|\\s+";

// The vocabulary and merges are required and throw when absent; added tokens and the split pattern
// are optional. Any throw leaves no object behind, so a built tokenizer has all its tables.
NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const std::filesystem::path& tokenizerJson) {
  const std::optional<std::string> text = platform::files::read(tokenizerJson);
  if (!text) throw platform::PosixError(ENOENT, "open", tokenizerJson.string());
  Json root;
  try {
    root = platform::parseBoundedJson<Json>(*text);
  } catch (const std::exception& error) {  // not JSON, or nested too deep
    throw NeuTtsError::malformedTokenizerJson(std::string("not JSON: ") + error.what());
  }
  if (!root.is_object()) throw NeuTtsError::malformedTokenizerJson("root is not an object");

  const auto model = root.find("model");
  if (model == root.end() || !model->is_object())
    throw NeuTtsError::malformedTokenizerJson("missing model.vocab");
  const auto vocab = model->find("vocab");
  if (vocab == model->end() || !vocab->is_object())
    throw NeuTtsError::malformedTokenizerJson("missing model.vocab");
  for (const auto& [token, value] : vocab->items())
    if (const auto id = integerOf(value)) vocab_[token] = *id;

  const auto merges = model->find("merges");
  if (merges == model->end() || !merges->is_array())
    throw NeuTtsError::malformedTokenizerJson("missing model.merges");
  // A merge's rank is its place in the array, and lower ranks join first. The count also advances
  // over unusable entries: "a b", 7, "c d" gives ranks 0 and 2.
  std::int64_t rank = 0;
  for (const Json& entry : *merges) {
    if (const auto key = mergeKey(entry)) mergeRank_[*key] = rank;
    ++rank;
  }

  // Kept apart from the vocabulary because encode must not consult them; only tokenId does.
  const auto added = root.find("added_tokens");
  if (added != root.end() && added->is_array()) {
    for (const Json& entry : *added) {
      if (!entry.is_object()) continue;
      const auto content = entry.find("content");
      const auto id = entry.find("id");
      if (content == entry.end() || !content->is_string() || id == entry.end()) continue;
      if (const auto value = integerOf(*id)) addedTokens_[content->get<std::string>()] = *value;
    }
  }

  const std::optional<std::string> pattern = splitPatternOf(root);
  splitPattern_ = std::make_unique<const neutts_detail::NeuTtsSplitPattern>(
      pattern ? std::string_view(*pattern) : kDefaultSplitPattern);
}

// Defined here because the header only forward-declares the split pattern, and unique_ptr needs
// the complete type to delete it.
NeuTtsBpeTokenizer::~NeuTtsBpeTokenizer() = default;

// Built on first use; initialization of a local static is thread-safe, and the table is constant
// afterwards.
const std::array<std::string, 256>& NeuTtsBpeTokenizer::byteChars() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> chars;
    char32_t next = 0x100;
    for (int byte = 0; byte < 256; ++byte) {
      // The bytes left out include the controls, the space, 127, 160 and 173. They take code
      // points from U+0100 on in turn: byte 0 gives U+0100, the space U+0120 and byte 127 U+0121.
      // As no symbol contains a real space, a space can separate the two halves of a merge key.
      const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
      platform::unicode::appendUtf8(chars[byte], printable ? static_cast<char32_t>(byte) : next++);
    }
    return chars;
  }();
  return table;
}

// With ranks "b c" 0 and "a b" 1, the symbols a, b, c become a, bc; "a b" no longer occurs, and
// only "a bc" is looked up next. Each pass rescans all pairs and removes one symbol, so the work
// grows with the square of a piece's length.
std::vector<std::string> NeuTtsBpeTokenizer::bpe(std::vector<std::string> symbols) const {
  while (symbols.size() >= 2) {
    std::size_t best = 0;
    std::int64_t bestRank = std::numeric_limits<std::int64_t>::max();
    bool found = false;
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
      const auto rank = mergeRank_.find(symbols[i] + " " + symbols[i + 1]);
      // Different keys have different ranks, so a tie means the same pair again. The strict
      // comparison keeps the first: a, a, a becomes aa, a.
      if (rank != mergeRank_.end() && (!found || rank->second < bestRank)) {
        best = i;
        bestRank = rank->second;
        found = true;
      }
    }
    if (!found) break;
    // Append before erasing, since the right half is gone afterwards.
    symbols[best] += symbols[best + 1];
    symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
  return symbols;
}

std::vector<std::int64_t> NeuTtsBpeTokenizer::encode(std::string_view text) const {
  std::vector<std::int64_t> ids;
  const auto& chars = byteChars();
  for (const std::string& piece : splitPattern_->pieces(text)) {
    std::vector<std::string> symbols;
    symbols.reserve(piece.size());
    // The loop variable is unsigned so that bytes from 128 up index the table's upper half instead
    // of turning negative.
    for (unsigned char byte : piece) symbols.push_back(chars[byte]);
    for (const std::string& symbol : bpe(std::move(symbols))) {
      const auto id = vocab_.find(symbol);
      if (id != vocab_.end()) ids.push_back(id->second);
    }
  }
  return ids;
}

// The text is matched as stored, without the byte mapping encode applies, so a vocabulary token
// that begins with a space has to be given with U+0120 in its place.
std::optional<std::int64_t> NeuTtsBpeTokenizer::tokenId(std::string_view text) const {
  const std::string key(text);
  if (const auto added = addedTokens_.find(key); added != addedTokens_.end()) return added->second;
  if (const auto entry = vocab_.find(key); entry != vocab_.end()) return entry->second;
  return std::nullopt;
}

}  // namespace rivulet
