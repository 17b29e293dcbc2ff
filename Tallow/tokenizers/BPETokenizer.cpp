#include "Tallow/tokenizers/BPETokenizer.hpp"

#include <cstdio>
#include <limits>

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/MapInversion.hpp"
#include "Tallow/tokenizers/TokenEntry.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {
namespace {

std::uint64_t pairKey(std::int32_t a, std::int32_t b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

std::vector<std::string> splitAtSpaces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

BPETokenizer::BPETokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                           const AddedTokenIds& addedTokens) {
  const Config model = tokenizerData.member("model");
  const auto merges = mergesFromConfig(model.member("merges"));
  if (!merges) throw TallowError::invalidConfiguration("BPETokenizer requires merges");
  const auto vocab = model.member("vocab").dictionary();
  if (!vocab) throw TokenizerError::missingVocab();

  for (std::size_t i = 0; i < merges->size(); ++i) {
    const auto& rule = (*merges)[i];
    if (rule.size() < 2) continue;  // a rule needs two symbols
    const auto a = intern(rule[0]);
    const auto b = intern(rule[1]);
    const auto merged = intern(rule[0] + rule[1]);
    bpeRanks_[pairKey(a, b)] = Rule{static_cast<int>(i), merged};
  }

  for (const auto& [key, value] : *vocab)
    if (const auto id = value.integer()) tokensToIds_[key.string()] = static_cast<int>(*id);
  for (const auto& [text, id] : addedTokens) tokensToIds_[text] = id;
  idsToTokens_ = invert(tokensToIds_);

  unknownToken_ = unknownTokenFromConfig(tokenizerConfig);
  if (unknownToken_) unknownTokenId_ = lookUp(*unknownToken_);
  eosToken_ = addedTokenAsString(tokenizerConfig.member("eosToken"));
  if (eosToken_) eosTokenId_ = lookUp(*eosToken_);
  bosToken_ = addedTokenAsString(tokenizerConfig.member("bosToken"));
  if (bosToken_) bosTokenId_ = lookUp(*bosToken_);
  fuseUnknownTokens_ = tokenizerConfig.member("fuseUnk").boolean().value_or(false);
}

std::optional<std::vector<std::vector<std::string>>> BPETokenizer::mergesFromConfig(const Config& merges) {
  if (merges.kind() != Config::Kind::array) return std::nullopt;
  std::vector<std::vector<std::string>> out;
  const auto elements = merges.array();
  for (const auto& element : *elements) {
    if (const auto text = element.string()) {
      out.push_back(splitAtSpaces(*text));
    } else if (const auto symbols = element.array()) {
      std::vector<std::string> rule;
      for (const auto& symbol : *symbols)
        if (const auto text = symbol.string()) rule.push_back(*text);
      out.push_back(std::move(rule));
    }
  }
  return out;
}

std::int32_t BPETokenizer::intern(const std::string& symbol) {
  const auto [it, inserted] = symbolIds_.emplace(symbol, static_cast<std::int32_t>(symbols_.size()));
  if (inserted) symbols_.push_back(symbol);
  return it->second;
}

std::optional<int> BPETokenizer::lookUp(const std::string& token) const {
  const auto it = tokensToIds_.find(token);
  if (it == tokensToIds_.end()) return std::nullopt;
  return it->second;
}

std::optional<int> BPETokenizer::rank(const std::string& a, const std::string& b) const {
  const auto ia = symbolIds_.find(a);
  const auto ib = symbolIds_.find(b);
  if (ia == symbolIds_.end() || ib == symbolIds_.end()) return std::nullopt;
  const auto it = bpeRanks_.find(pairKey(ia->second, ib->second));
  if (it == bpeRanks_.end()) return std::nullopt;
  return it->second.rank;
}

// The symbols after merging, as symbol ids; a character that is in no rule has a negative
// id −(k + 1), k indexing `unknownTexts`.
std::vector<std::int32_t> BPETokenizer::mergedSymbols(const std::string& token,
                                                      std::vector<std::string>& unknownTexts) const {
  std::vector<std::int32_t> word;
  for (const auto character : unicode_text::characters(token)) {
    const auto it = symbolIds_.find(std::string(character));
    if (it != symbolIds_.end()) {
      word.push_back(it->second);
    } else {
      unknownTexts.emplace_back(character);
      word.push_back(-static_cast<std::int32_t>(unknownTexts.size()));
    }
  }
  std::vector<std::int32_t> next;
  while (word.size() > 1) {
    const Rule* best = nullptr;
    std::int32_t bestA = 0;
    std::int32_t bestB = 0;
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
      if (word[i] < 0 || word[i + 1] < 0) continue;
      const auto it = bpeRanks_.find(pairKey(word[i], word[i + 1]));
      if (it != bpeRanks_.end() && (!best || it->second.rank < best->rank)) {
        best = &it->second;
        bestA = word[i];
        bestB = word[i + 1];
      }
    }
    if (!best) break;
    next.clear();
    for (std::size_t i = 0; i < word.size();) {
      if (word[i] == bestA && i + 1 < word.size() && word[i + 1] == bestB) {
        next.push_back(best->merged);
        i += 2;
      } else {
        next.push_back(word[i]);
        i += 1;
      }
    }
    word.swap(next);
  }
  return word;
}

std::string BPETokenizer::bpe(const std::string& token) const {
  if (unicode_text::characterCount(token) <= 1) return token;
  std::vector<std::string> unknownTexts;
  std::string out;
  for (const auto symbol : mergedSymbols(token, unknownTexts)) {
    if (!out.empty()) out += ' ';
    out += symbol >= 0 ? symbols_[static_cast<std::size_t>(symbol)]
                       : unknownTexts[static_cast<std::size_t>(-symbol - 1)];
  }
  return out;
}

std::vector<std::string> BPETokenizer::tokenize(const std::string& text) const {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::vector<std::string> pieces;
  if (unicode_text::characterCount(text) <= 1) {
    pieces.push_back(text);
  } else {
    std::vector<std::string> unknownTexts;
    for (const auto symbol : mergedSymbols(text, unknownTexts))
      pieces.push_back(symbol >= 0 ? symbols_[static_cast<std::size_t>(symbol)]
                                   : unknownTexts[static_cast<std::size_t>(-symbol - 1)]);
  }
  for (const auto& symbol : pieces) {
    // A symbol holding a space is cut there, as joining with spaces and splitting would.
    for (auto& piece : splitAtSpaces(symbol)) {
      if (piece.empty()) continue;
      const auto id = lookUp(piece);
      if (id && (!unknownTokenId_ || *id != *unknownTokenId_)) {
        out.push_back(std::move(piece));
      } else {
        for (auto& byte : hexaEncode(piece)) out.push_back(std::move(byte));
      }
    }
  }
  return out;
}

std::vector<std::string> BPETokenizer::hexaEncode(const std::string& text) {
  // The byte-level split pattern covers every character, so its matches together are the
  // whole text: one token per byte.
  std::vector<std::string> out;
  out.reserve(text.size());
  for (const char c : text) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "<0x%02X>", static_cast<unsigned char>(c));
    out.emplace_back(buffer);
  }
  return out;
}

std::optional<int> BPETokenizer::convertTokenToId(const std::string& token) const {
  if (const auto id = lookUp(token)) return id;
  return unknownTokenId_;
}

std::optional<std::string> BPETokenizer::convertIdToToken(int id) const {
  const auto it = idsToTokens_.find(id);
  if (it == idsToTokens_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tallow
