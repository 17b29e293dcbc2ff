/*
 * Construction interns the merge symbols as integer ids, stores the rules in a hash table keyed by
 * id pairs, then builds the vocabulary maps and two lookup shortcuts that depend on both. Encoding
 * runs mergedSymbols, which merges on ids alone, and tokenize turns the surviving symbols into
 * vocabulary tokens or byte tokens. bpe shares that merge step but returns the symbols as joined
 * text. The merge scratch buffers are per thread, so concurrent const calls do not disturb each
 * other.
 */
#include "Tallow/tokenizers/BPETokenizer.hpp"

#include <cstdio>
#include <limits>

#include "Tallow/core/TallowError.hpp"
#include "Tallow/tokenizers/MapInversion.hpp"
#include "Tallow/tokenizers/TokenEntry.hpp"
#include "Tallow/tokenizers/TokenizerError.hpp"
#include "Tallow/tokenizers/UnicodeText.hpp"
#include "platform/core/TextPieces.hpp"

namespace tallow {
namespace {

// Puts a in the high half and b in the low half: (1, 2) becomes 0x0000000100000002. Going through
// uint32_t stops a negative b from sign-extending over a. Interned ids are not negative, so no
// rule's key equals kEmptyKey.
std::uint64_t pairKey(std::int32_t a, std::int32_t b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

}  // namespace

BPETokenizer::BPETokenizer(const Config& tokenizerConfig, const Config& tokenizerData,
                           const AddedTokenIds& addedTokens) {
  const Config model = tokenizerData.member("model");
  const auto merges = mergesFromConfig(model.member("merges"));
  if (!merges) throw TallowError::invalidConfiguration("BPETokenizer requires merges");
  const auto vocab = model.member("vocab").dictionary();
  if (!vocab) throw TokenizerError::missingVocab();

  std::unordered_map<std::uint64_t, Rule> bpeRanks;
  for (std::size_t i = 0; i < merges->size(); ++i) {
    const auto& rule = (*merges)[i];
    if (rule.size() < 2) continue;  // a rule needs two symbols
    const auto a = intern(rule[0]);
    const auto b = intern(rule[1]);
    // The result is interned by its text, so "ab" + "c" and "a" + "bc" yield the same id and later
    // rules match either way.
    const auto merged = intern(rule[0] + rule[1]);
    // The rank is the position in the merge list, and skipped entries still use up a number. A
    // pair listed twice keeps its later rank.
    bpeRanks[pairKey(a, b)] = Rule{static_cast<int>(i), merged};
  }
  buildRuleTable(bpeRanks);

  for (const auto& [key, value] : *vocab)
    if (const auto id = value.integer()) tokensToIds_[key.string()] = static_cast<int>(*id);
  for (const auto& [text, id] : addedTokens) tokensToIds_[text] = id;
  // Has to follow both loops above, so the inverse is built from the final ids; the special-token
  // lookups below need the filled map too.
  idsToTokens_ = invert(tokensToIds_);

  unknownToken_ = unknownTokenFromConfig(tokenizerConfig);
  if (unknownToken_) unknownTokenId_ = lookUp(*unknownToken_);
  eosToken_ = addedTokenAsString(tokenizerConfig.member("eosToken"));
  if (eosToken_) eosTokenId_ = lookUp(*eosToken_);
  bosToken_ = addedTokenAsString(tokenizerConfig.member("bosToken"));
  if (bosToken_) bosTokenId_ = lookUp(*bosToken_);
  fuseUnknownTokens_ = tokenizerConfig.member("fuseUnk").boolean().value_or(false);

  // 0x800 is the first code point that needs three UTF-8 bytes, so the table covers exactly the
  // one- and two-byte ones.
  shortCharacterSymbols_.assign(0x800, -1);
  symbolTokenIds_.assign(symbols_.size(), -1);
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    const auto& symbol = symbols_[i];
    const auto points = unicode_text::codePoints(symbol);
    // Encoding the point again must give back the symbol; otherwise a symbol with irregular bytes
    // could claim the slot of a properly encoded character.
    if (points.size() == 1 && points[0] < 0x800 && unicode_text::fromCodePoints(points) == symbol)
      shortCharacterSymbols_[points[0]] = static_cast<std::int32_t>(i);
    // Symbols with a space, without a token or mapped to the unknown id keep −1, which sends them
    // through the cutting and byte fallback in tokenize.
    const auto id = symbol.find(' ') == std::string::npos ? lookUp(symbol) : std::nullopt;
    if (id && (!unknownTokenId_ || *id != *unknownTokenId_)) symbolTokenIds_[i] = *id;
  }
}

std::optional<std::vector<std::vector<std::string>>> BPETokenizer::mergesFromConfig(const Config& merges) {
  if (merges.kind() != Config::Kind::array) return std::nullopt;
  std::vector<std::vector<std::string>> out;
  const auto elements = merges.array();
  for (const auto& element : *elements) {
    if (const auto text = element.string()) {
      out.push_back(platform::piecesBetween(*text, ' '));
    } else if (const auto symbols = element.array()) {
      std::vector<std::string> rule;
      for (const auto& symbol : *symbols)
        if (const auto text = symbol.string()) rule.push_back(*text);
      out.push_back(std::move(rule));
    }
  }
  return out;
}

void BPETokenizer::buildRuleTable(const std::unordered_map<std::uint64_t, Rule>& rules) {
  // Starts at 16 slots and doubles until at most half are used: 10 rules need 20, so bits becomes
  // 5, giving 32 slots and a shift of 59. The free slots are what end the probing here and in
  // findRule.
  int bits = 4;
  while ((std::size_t{1} << bits) < rules.size() * 2) ++bits;
  ruleShift_ = 64 - bits;
  ruleSlots_.assign(std::size_t{1} << bits, Slot{kEmptyKey, Rule{0, 0}});
  const std::size_t mask = ruleSlots_.size() - 1;
  for (const auto& [key, rule] : rules) {
    // The shift leaves just the top bits of the product, so the start index is below the table
    // size. Collisions move to the next slot, wrapping by the mask.
    std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> ruleShift_);
    while (ruleSlots_[at].key != kEmptyKey) at = (at + 1) & mask;
    ruleSlots_[at] = Slot{key, rule};
  }
}

// Must use the same start index and step as buildRuleTable, or stored rules would be missed. The
// pointer leads into ruleSlots_, which is not rebuilt after construction, so mergedSymbols can
// compare pointers to tell whether two pairs share a rule.
const BPETokenizer::Rule* BPETokenizer::findRule(std::uint64_t key) const {
  const std::size_t mask = ruleSlots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> ruleShift_);;
       at = (at + 1) & mask) {
    const Slot& slot = ruleSlots_[at];
    if (slot.key == key) return &slot.rule;
    if (slot.key == kEmptyKey) return nullptr;
  }
}

// An id is the symbol's index in symbols_, so the size is read before the push and the two
// containers must grow together.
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
  // A string that was never interned is part of no rule.
  if (ia == symbolIds_.end() || ib == symbolIds_.end()) return std::nullopt;
  const Rule* rule = findRule(pairKey(ia->second, ib->second));
  if (!rule) return std::nullopt;
  return rule->rank;
}

// The symbols after merging, as symbol ids; a character that is in no rule has a negative
// id −(k + 1), k indexing `unknownTexts`.
std::vector<std::int32_t> BPETokenizer::mergedSymbols(const std::string& token,
                                                      std::vector<std::string>& unknownTexts) const {
  std::vector<std::int32_t> word;
  for (const auto character : unicode_text::characters(token)) {
    std::int32_t symbol = -1;
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1 && lead < 0x80) {
      symbol = shortCharacterSymbols_[lead];
    } else if (character.size() == 2 && lead >= 0xC0) {
      // Decodes the two bytes to their code point: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. The
      // lead test leaves a two-byte character that starts with an ASCII byte to the map lookup.
      symbol =
          shortCharacterSymbols_[((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(character[1]) & 0x3Fu)];
    } else if (const auto it = symbolIds_.find(std::string(character)); it != symbolIds_.end()) {
      symbol = it->second;
    }
    if (symbol >= 0) {
      word.push_back(symbol);
    } else {
      unknownTexts.emplace_back(character);
      // The size already counts the text just added, so the first unknown gets −1 and reads back
      // as index −(−1) − 1 = 0.
      word.push_back(-static_cast<std::int32_t>(unknownTexts.size()));
    }
  }
  // rules[i] is the rule of the pair (word[i], word[i + 1]), ranks[i] its rank; after a round
  // only the pairs next to a merged symbol are looked up again. Merging is done in place.
  constexpr int kNone = std::numeric_limits<int>::max();
  // Kept between calls to reuse their memory; the assign calls below reset them to this word's
  // length.
  thread_local std::vector<const Rule*> rules;
  thread_local std::vector<int> ranks;
  thread_local std::vector<std::uint8_t> fresh;
  std::size_t n = word.size();
  rules.assign(n, nullptr);
  ranks.assign(n, kNone);
  fresh.assign(n, 0);
  auto lookUpRule = [&](std::size_t i) {
    // An unknown character has no interned id, so it takes part in no merge and splits the word
    // for good.
    rules[i] = word[i] < 0 || word[i + 1] < 0 ? nullptr : findRule(pairKey(word[i], word[i + 1]));
    ranks[i] = rules[i] ? rules[i]->rank : kNone;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) lookUpRule(i);
  // Each round applies the lowest-ranked rule at all its places. With (u, g) ranked 0 and (h, ug)
  // ranked 1, "hugs" goes from h u g s to h ug s to hug s.
  while (n > 1) {
    std::size_t bestAt = 0;
    // The strict comparison keeps the leftmost place of the best rule, which the compaction below
    // needs as its starting point.
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (ranks[i] < ranks[bestAt]) bestAt = i;
    if (ranks[bestAt] == kNone) break;
    const Rule* best = rules[bestAt];
    // Symbols before the first occurrence stay where they are.
    std::size_t w = bestAt;
    for (std::size_t i = 0; i < bestAt; ++i) fresh[i] = 0;
    // i reads and w writes; w never passes i, so unread entries are not overwritten. Places are
    // consumed left to right without overlap: a a a under the rule (a, a) becomes aa a.
    for (std::size_t i = bestAt; i < n; ++w) {
      if (i + 1 < n && rules[i] == best) {
        word[w] = best->merged;
        fresh[w] = 1;
        i += 2;
      } else {
        word[w] = word[i];
        // The rule and rank move with their symbol and stay valid unless its right neighbour was
        // merged, which the lookup after this loop corrects.
        rules[w] = rules[i];
        ranks[w] = ranks[i];
        fresh[w] = 0;
        i += 1;
      }
    }
    n = w;
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (fresh[i] || fresh[i + 1]) lookUpRule(i);
  }
  // Entries from n on are leftovers of the compaction.
  word.resize(n);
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
  // Emits each piece as itself when it is a known token other than the unknown one, otherwise as
  // bytes: an unlisted "é" gives <0xC3> and <0xA9>.
  auto emit = [&](const std::string& symbol) {
    // A symbol holding a space is cut there, as joining with spaces and splitting would.
    for (auto& piece : platform::piecesBetween(symbol, ' ')) {
      if (piece.empty()) continue;
      const auto id = lookUp(piece);
      if (id && (!unknownTokenId_ || *id != *unknownTokenId_)) {
        out.push_back(std::move(piece));
      } else {
        for (auto& byte : hexaEncode(piece)) out.push_back(std::move(byte));
      }
    }
  };
  thread_local std::vector<std::string> unknownTexts;
  unknownTexts.clear();
  const auto symbols = mergedSymbols(text, unknownTexts);
  // A longer text can also merge into one symbol, so the characters are counted too, but just when
  // the cheap size test passes.
  if (symbols.size() <= 1 && unicode_text::characterCount(text) <= 1) {
    emit(text);  // one character: itself, without consulting the merges
    return out;
  }
  for (const auto symbol : symbols) {
    if (symbol >= 0 && symbolTokenIds_[static_cast<std::size_t>(symbol)] >= 0) {
      out.push_back(symbols_[static_cast<std::size_t>(symbol)]);
    } else {
      emit(symbol >= 0 ? symbols_[static_cast<std::size_t>(symbol)]
                       : unknownTexts[static_cast<std::size_t>(-symbol - 1)]);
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
    // Without the cast, a negative char would print as eight hex digits. The six characters and
    // terminator fit the buffer.
    std::snprintf(buffer, sizeof buffer, "<0x%02X>", static_cast<unsigned char>(c));
    out.emplace_back(buffer);
  }
  return out;
}

// Yields nothing when the token is missing and no unknown token was resolved at construction.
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
