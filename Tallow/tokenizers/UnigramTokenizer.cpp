/*
 * Reads a scored vocabulary, then splits text by offering a lattice the vocabulary pieces that
 * start at each character and returning the tokens it selects. A piece's id is its index in the
 * vocabulary list, so the list's order matters, and the id map and the trie must be built from
 * that same list. After construction these structures are only read.
 */
#include "Tallow/tokenizers/UnigramTokenizer.hpp"

#include <algorithm>

#include "Tallow/tokenizers/TokenLattice.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"

namespace tallow {

UnigramTokenizer::UnigramTokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                                   const AddedTokenIds&) {
  const Config model = tokenizerData.member("model");
  const auto entries = model.member("vocab").array();
  if (!entries) throw TokenizerError::missingVocab();
  for (const auto& entry : *entries) {
    const auto parts = entry.array();
    if (!parts || parts->empty()) throw TokenizerError::malformedVocab();
    const auto text = parts->front().string();
    const auto& last = parts->back();
    std::optional<float> score;
    // Scores may be written as whole numbers, such as -3 for -3.0, so both forms are accepted; if
    // both reads succeed, the floating value wins.
    if (const auto integer = last.integer()) score = static_cast<float>(*integer);
    if (const auto floating = last.floating()) score = *floating;
    if (!text || !score) throw TokenizerError::malformedVocab();
    vocab_.push_back({*text, *score});
  }
  for (const auto& piece : vocab_) minScore_ = std::min(minScore_, piece.score);
  const auto unknownId = model.member("unkId").integer();
  // This also rejects an empty vocabulary, since no id is below a size of 0.
  if (!unknownId || *unknownId < 0 || *unknownId >= static_cast<std::int64_t>(vocab_.size()))
    throw TokenizerError::malformedVocab();
  unknownTokenId_ = static_cast<int>(*unknownId);
  // Needs the final minimum from the loop above. With a lowest score of -12.5 the unknown piece
  // gets -22.5, below every vocabulary piece.
  unknownPiece_ = {vocab_[static_cast<std::size_t>(*unknownId)].token, minScore_ - 10};
  // A text listed twice keeps its first id, because emplace does not overwrite.
  for (std::size_t i = 0; i < vocab_.size(); ++i) tokensToIds_.emplace(vocab_[i].token, static_cast<int>(i));
  if (const auto it = tokensToIds_.find(" "); it != tokensToIds_.end()) bosTokenId_ = it->second;
  eosToken_ = tokenizerConfig.member("eosToken").string();
  if (eosToken_)
    if (const auto it = tokensToIds_.find(*eosToken_); it != tokensToIds_.end()) eosTokenId_ = it->second;
  for (const auto& piece : vocab_) trie_.insert(unicode_text::characters(piece.token));
}

std::vector<std::string> UnigramTokenizer::tokenize(const std::string& text) const {
  const auto characters = unicode_text::characters(text);
  TokenLattice lattice(characters, bosTokenId_.value_or(0), eosTokenId_.value_or(0));
  for (std::size_t p = 0; p < characters.size(); ++p) {
    bool singleCharacter = false;
    for (const auto length : trie_.commonPrefixLengths(characters, p)) {
      std::string piece;
      for (std::size_t i = p; i < p + length; ++i) piece += characters[i];
      // The trie and the id map both compare exactly, so every prefix found has an id.
      const int id = tokensToIds_.at(piece);
      lattice.insert(id, p, length, vocab_[static_cast<std::size_t>(id)].score);
      if (length == 1) singleCharacter = true;
    }
    // Without a one-character piece here, the unknown piece fills the gap, so each position can be
    // crossed by a step of one.
    if (!singleCharacter) lattice.insert(unknownTokenId_.value_or(0), p, 1, unknownPiece_.score);
  }
  return lattice.tokens();
}

std::optional<int> UnigramTokenizer::convertTokenToId(const std::string& token) const {
  if (const auto it = tokensToIds_.find(token); it != tokensToIds_.end()) return it->second;
  // An unlisted token gets the unknown id, so a result does not prove that the token is in the
  // vocabulary.
  return unknownTokenId_;
}

std::optional<std::string> UnigramTokenizer::convertIdToToken(int id) const {
  if (id < 0 || id >= static_cast<int>(vocab_.size())) return std::nullopt;
  return vocab_[static_cast<std::size_t>(id)].token;
}

}  // namespace tallow
