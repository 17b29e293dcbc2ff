/*
 * Loads a BPE model from JSON and encodes text with it. load reads and parses the file and passes
 * the root to fromJson, which fills the piece, merge and added-token maps. encode then splits
 * normalized text into clusters, joins neighbours by merge rank through pairKey, and turns the
 * remaining pieces into ids through idOf. Keys are composed to NFC both when stored and when
 * looked up; changing only one side would make lookups miss.
 */
#include "Rivulet/vocabulary/spotting/BpeTokenizer.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "Rivulet/vocabulary/spotting/BpeTokenizerError.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr int kMaxJsonDepth = 64;

// Works byte by byte, which cannot split a character because the byte 0x20 never occurs inside a
// multi-byte UTF-8 sequence. Tabs and line feeds pass through.
std::string replaceSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == ' ') {
      out += BpeTokenizer::kWordBoundary;
    } else {
      out += c;
    }
  }
  return out;
}

// "left right": leading spaces skipped, the left piece runs to the next space, the right
// piece is everything after it (further spaces included).
std::optional<std::pair<std::string, std::string>> splitMerge(const std::string& entry) {
  const auto begin = entry.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  const auto space = entry.find(' ', begin);
  if (space == std::string::npos) return std::nullopt;
  // For "  a b c", begin is 2 and space is 3, giving "a" and "b c". For "a " the right piece is
  // empty and the entry is rejected.
  std::string left = entry.substr(begin, space - begin);
  std::string right = entry.substr(space + 1);
  if (left.empty() || right.empty()) return std::nullopt;
  return std::pair{std::move(left), std::move(right)};
}

// An entry with an empty or missing piece gives nullopt, and fromJson skips it; an entry of the
// wrong shape throws and ends the whole load.
std::optional<std::pair<std::string, std::string>> mergeOf(const nlohmann::json& entry) {
  if (entry.is_string()) return splitMerge(entry.get<std::string>());
  // Newer files write each merge as a pair of pieces, which may hold spaces themselves.
  if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string()) {
    std::string left = entry[0].get<std::string>();
    std::string right = entry[1].get<std::string>();
    if (left.empty() || right.empty()) return std::nullopt;
    return std::pair{std::move(left), std::move(right)};
  }
  throw BpeTokenizerError::missingField("model.merges");
}

// A number written as 3.0 is parsed as floating point and refused, although its value is whole.
bool isIntegerValue(const nlohmann::json& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

}  // namespace

// The byte length in front keeps pairs with the same joined text apart: "ab" + "c" gives "2:abc",
// "a" + "bc" gives "1:abc".
std::string BpeTokenizer::pairKey(std::string_view left, std::string_view right) {
  std::string key = std::to_string(left.size());
  key += ':';
  key += left;
  key += right;
  return key;
}

std::shared_ptr<const BpeTokenizer> BpeTokenizer::load(const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / "tokenizer.json";
  // An absent value after the read means there is no file, while an exception means the read
  // failed; the two end in different errors.
  std::optional<std::string> bytes;
  try {
    bytes = platform::files::read(file);
  } catch (const std::exception& readError) {
    throw BpeTokenizerError::unreadable(file, readError.what());
  }
  if (!bytes) throw BpeTokenizerError::fileNotFound(file);
  nlohmann::json root;
  try {
    root = platform::parseBoundedJson(*bytes, kMaxJsonDepth);
  } catch (const std::exception& parseError) {
    throw BpeTokenizerError::invalidJSON(parseError.what());
  }
  return fromJson(root);
}

std::shared_ptr<const BpeTokenizer> BpeTokenizer::fromJson(const nlohmann::json& root) {
  if (!root.is_object()) throw BpeTokenizerError::invalidJSON("Root is not a dictionary");
  const auto model = root.find("model");
  if (model == root.end() || !model->is_object()) throw BpeTokenizerError::missingField("model");
  const auto type = model->find("type");
  if (type == model->end() || !type->is_string()) throw BpeTokenizerError::missingField("model.type");
  if (type->get<std::string>() != "BPE")
    throw BpeTokenizerError::unsupportedTokenizerType(type->get<std::string>());
  const auto vocab = model->find("vocab");
  if (vocab == model->end() || !vocab->is_object()) throw BpeTokenizerError::missingField("model.vocab");
  // Ids are checked up front because get on a non-number would throw the JSON library's own
  // exception instead of a BpeTokenizerError.
  for (const auto& [piece, id] : vocab->items())
    if (!isIntegerValue(id)) throw BpeTokenizerError::missingField("model.vocab");
  const auto merges = model->find("merges");
  if (merges == model->end() || !merges->is_array()) throw BpeTokenizerError::missingField("model.merges");

  // The constructor is private, so make_shared could not reach it. The object stays local until it
  // is filled, so a throw from mergeOf releases it and no caller sees a partial tokenizer.
  std::shared_ptr<BpeTokenizer> tokenizer(new BpeTokenizer());
  // If two pieces compose to the same key, the later one visited overwrites the earlier, the
  // opposite of the merge rule below.
  for (const auto& [piece, id] : vocab->items())
    tokenizer->vocab_[platform::unicode::normalizeNfc(piece)] = id.get<std::int64_t>();
  // Skipped entries use no rank, but duplicates do: "a b", "a", "a b", "c d" gives "a b" rank 0
  // and "c d" rank 2.
  std::size_t rank = 0;
  for (const auto& entry : *merges) {
    const auto merge = mergeOf(entry);
    if (!merge) continue;
    // The first listing of a pair is its rank; a later duplicate never wins.
    tokenizer->mergeRanks_.try_emplace(pairKey(platform::unicode::normalizeNfc(merge->first),
                                               platform::unicode::normalizeNfc(merge->second)),
                                       rank);
    ++rank;
  }
  // This list is optional and malformed entries in it are passed over, whereas one bad id in the
  // vocabulary fails the load.
  const auto added = root.find("added_tokens");
  if (added != root.end() && added->is_array()) {
    for (const auto& entry : *added) {
      if (!entry.is_object()) continue;
      const auto content = entry.find("content");
      const auto id = entry.find("id");
      if (content == entry.end() || !content->is_string() || id == entry.end() || !isIntegerValue(*id))
        continue;
      tokenizer->addedTokens_[platform::unicode::normalizeNfc(content->get<std::string>())] =
          id->get<std::int64_t>();
    }
  }
  return tokenizer;
}

std::int64_t BpeTokenizer::idOf(const std::string& piece) const {
  const std::string key = platform::unicode::normalizeNfc(piece);
  if (const auto it = addedTokens_.find(key); it != addedTokens_.end()) return it->second;
  if (const auto it = vocab_.find(key); it != vocab_.end()) return it->second;
  if (const auto it = addedTokens_.find("<unk>"); it != addedTokens_.end()) return it->second;
  if (const auto it = vocab_.find("<unk>"); it != vocab_.end()) return it->second;
  return 0;
}

std::vector<std::int64_t> BpeTokenizer::encode(std::string_view text, bool prependWordBoundary) const {
  // Compatibility composition must come before the space replacement: it turns a no-break space
  // into a plain space, which then becomes a word boundary too.
  std::string symbols = replaceSpaces(platform::unicode::normalizeNfkc(platform::unicode::toLower(text)));
  if (prependWordBoundary) symbols.insert(0, kWordBoundary);
  std::vector<std::string> pieces = platform::unicode::graphemeClusters(symbols);
  for (std::string& piece : pieces) piece = platform::unicode::normalizeNfc(piece);

  // Each round joins at least one pair, so the loop ends. With (a, b) ranked 0 and (ab, ab) ranked
  // 1, the pieces a b a b become ab ab, then abab, and a single piece stops it.
  while (pieces.size() >= 2) {
    std::size_t bestRank = std::numeric_limits<std::size_t>::max();
    std::string bestLeft, bestRight;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      const auto it = mergeRanks_.find(pairKey(pieces[i], pieces[i + 1]));
      if (it == mergeRanks_.end() || it->second >= bestRank) continue;
      bestRank = it->second;
      // These must be copies, since the loop below moves strings out of pieces while still
      // comparing against them.
      bestLeft = pieces[i];
      bestRight = pieces[i + 1];
    }
    if (bestRank == std::numeric_limits<std::size_t>::max()) break;
    std::vector<std::string> merged;
    merged.reserve(pieces.size());
    // Stepping by two after a join keeps occurrences from overlapping: a a a with the pair (a, a)
    // gives aa a.
    for (std::size_t i = 0; i < pieces.size();) {
      if (i + 1 < pieces.size() && pieces[i] == bestLeft && pieces[i + 1] == bestRight) {
        // Joining two composed strings can leave a sequence that composes further, so the result
        // is normalized again to match the stored keys.
        merged.push_back(platform::unicode::normalizeNfc(pieces[i] + pieces[i + 1]));
        i += 2;
      } else {
        merged.push_back(std::move(pieces[i]));
        i += 1;
      }
    }
    pieces = std::move(merged);
  }

  std::vector<std::int64_t> ids;
  ids.reserve(pieces.size());
  for (const std::string& piece : pieces) ids.push_back(idOf(piece));
  return ids;
}

}  // namespace rivulet
