/*
 * Tokenizes in stages. Chinese characters are first set apart with spaces, BasicTokenizer then
 * cuts the text into words and single punctuation characters, and WordpieceTokenizer covers each
 * word with the longest vocabulary entries it can find. BertTokenizer owns the vocabulary, and the
 * word-piece stage reads it through a pointer, so both work from the same map.
 */
#include "Tallow/tokenizers/BertTokenizer.hpp"

#include <array>

#include "Tallow/tokenizers/MapInversion.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {
namespace ut = unicode_text;
namespace {

// Kept whole only when they fill an entire part between separators; "[MASK]." is not equal to any
// entry and is split at its punctuation.
const std::array<std::string, 5> kNeverSplit = {"[UNK]", "[SEP]", "[PAD]", "[CLS]", "[MASK]"};

// The ASCII ranges add characters that Unicode classes as symbols, such as "$", "+", "<", "^" and
// "|".
bool isPunctuation(char32_t c) {
  return ut::isPunctuation(c) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

std::optional<int> find(const std::unordered_map<std::string, int>& map,
                        const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  const auto it = map.find(*key);
  return it == map.end() ? std::nullopt : std::optional<int>(it->second);
}

}  // namespace

std::vector<std::string> BasicTokenizer::tokenize(const std::string& input) const {
  const std::string text = doLowerCase_ ? ut::foldingDiacritics(input) : input;
  // Starts with one empty part so that back() is valid at once. Neighbouring separators leave
  // empty parts, which are skipped below.
  std::vector<std::string> parts(1);
  for (const auto character : ut::characters(text)) {
    const char32_t first = ut::firstCodePoint(character);
    if (first == 0x09 || ut::isSpaceSeparator(first)) {
      parts.emplace_back();
    } else {
      parts.back() += character;
    }
  }
  std::vector<std::string> words;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Compared before lowercasing, since the entries are in capitals.
    if (std::find(kNeverSplit.begin(), kNeverSplit.end(), part) != kNeverSplit.end()) {
      words.push_back(part);
      continue;
    }
    std::string current;
    const std::string word = doLowerCase_ ? ut::lowercased(part) : part;
    for (const auto character : ut::characters(word)) {
      if (isPunctuation(ut::firstCodePoint(character))) {
        if (!current.empty()) words.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        current.clear();
        // Punctuation ends the current word and stands alone: "don't" gives "don", "'" and "t".
        words.emplace_back(character);
      } else {
        current += character;
      }
    }
    if (!current.empty()) words.push_back(std::move(current));
  }
  return words;
}

std::vector<std::string> WordpieceTokenizer::tokenize(const std::string& word) const {
  const auto characters = ut::characters(word);
  if (characters.size() > kMaxInputCharsPerWord) return {"[UNK]"};
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < characters.size()) {
    std::size_t end = characters.size();
    std::optional<std::string> found;
    // Tries the longest remaining stretch first and shortens it by one character at a time. With
    // "un", "##aff" and "##able" in the vocabulary, "unaffable" becomes those three pieces.
    while (end > start) {
      std::string candidate = start > 0 ? "##" : "";
      for (std::size_t i = start; i < end; ++i) candidate += characters[i];
      if (vocab_->contains(candidate)) {
        found = std::move(candidate);
        break;
      }
      --end;
    }
    // One stretch without a match discards the pieces already found, so the whole word becomes a
    // single "[UNK]".
    if (!found) return {"[UNK]"};
    pieces.push_back(std::move(*found));
    // end is above start after a match, so the outer loop always advances.
    start = end;
  }
  return pieces;
}

// The word-piece stage receives the address of vocab_ before the body fills it, and later sees the
// finished map. Lowercasing and Chinese spacing are on when the configuration does not say; fusing
// unknown tokens is off.
BertTokenizer::BertTokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                             const AddedTokenIds& addedTokens)
    : tokenizeChineseChars_(tokenizerConfig.member("handleChineseChars").boolean().value_or(true)),
      fuseUnknownTokens_(tokenizerConfig.member("fuseUnk").boolean().value_or(false)),
      basicTokenizer_(tokenizerConfig.member("doLowerCase").boolean().value_or(true)),
      wordpieceTokenizer_(&vocab_) {
  const auto vocab = tokenizerData.member("model").member("vocab").dictionary();
  if (!vocab) throw TokenizerError::missingVocab();
  for (const auto& [key, value] : *vocab)
    if (const auto id = value.integer()) vocab_[key.string()] = static_cast<int>(*id);
  eosToken_ = tokenizerConfig.member("eosToken").string();
  bosToken_ = tokenizerConfig.member("bosToken").string();
  // A missing list counts as empty; entries lacking an id or a content are passed over.
  for (const auto& element : tokenizerData.member("addedTokens").array().value_or(Config::Array{})) {
    const auto id = element.member("id").integer();
    const auto content = element.member("content").string();
    if (id && content) vocab_[*content] = static_cast<int>(*id);
  }
  // Runs after the other two sources so that these ids win, and before the inverse map and special
  // ids are derived.
  for (const auto& [text, id] : addedTokens) vocab_[text] = id;
  idsToTokens_ = invert(vocab_);
  bosTokenId_ = find(vocab_, bosToken_);
  eosTokenId_ = find(vocab_, eosToken_);
}

std::string BertTokenizer::tokenizeChineseCharsIfNeed(const std::string& text) const {
  if (!tokenizeChineseChars_) return text;
  std::string out;
  for (const auto character : ut::characters(text)) {
    // "a中b" becomes "a 中 b". Two such characters in a row leave a double space, whose empty part
    // BasicTokenizer drops.
    if (ut::isChineseCharacter(ut::firstCodePoint(character))) {
      out += ' ';
      out += character;
      out += ' ';
    } else {
      out += character;
    }
  }
  return out;
}

std::vector<std::string> BertTokenizer::tokenize(const std::string& text) const {
  std::vector<std::string> out;
  for (const auto& word : basicTokenizer_.tokenize(tokenizeChineseCharsIfNeed(text)))
    for (auto& piece : wordpieceTokenizer_.tokenize(word)) out.push_back(std::move(piece));
  return out;
}

std::optional<int> BertTokenizer::convertTokenToId(const std::string& token) const {
  if (const auto it = vocab_.find(token); it != vocab_.end()) return it->second;
  return unknownTokenId();
}

std::optional<std::string> BertTokenizer::convertIdToToken(int id) const {
  const auto it = idsToTokens_.find(id);
  return it == idsToTokens_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Looked up on each call; without "[UNK]" in the vocabulary there is no id, and convertTokenToId
// then gives nothing for an unlisted token.
std::optional<int> BertTokenizer::unknownTokenId() const { return find(vocab_, std::string("[UNK]")); }

}  // namespace tallow
