/*
 * Builds a lookup of boosts from custom-vocabulary terms once, then answers each decoding step
 * from it. make() turns surfaces into piece forms, indexes the model's pieces by their normalized
 * spelling and hangs the forms in a trie. observe() appends a token's spelling to a bounded tail;
 * candidates() walks the trie with the suffixes of that tail and adds the continuations it finds
 * to the fixed fresh-start boosts. Its result stays cached until observe() changes the tail or
 * resetMatchState() clears it.
 */
#include "Rivulet/asr/streaming/multilingual/NemotronVocabularyBias.hpp"

#include <algorithm>
#include <cmath>

#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

namespace unicode = platform::unicode;

constexpr char32_t kWordStart = U'\u2581';
constexpr float kWeightCeiling = 6.0f;

bool isEastAsian(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Surfaces and pieces both pass through here, since they are later compared scalar by scalar. NFC
// comes last because lower-casing can itself leave a base letter followed by a combining mark.
std::string normalized(const std::string& text) { return unicode::normalizeNfc(unicode::toLower(text)); }

// A user-perceived character counts as whitespace by its first scalar (line breaks included).
bool isWhitespaceCharacter(const std::string& character) {
  const std::u32string scalars = unicode::decodeUtf8(character);
  return !scalars.empty() && unicode::isWhitespace(scalars.front());
}

// The size test also keeps front() and back() from being called on an empty piece.
bool isTag(const std::string& piece) {
  return piece.size() >= 2 && piece.front() == '<' && piece.back() == '>';
}

}  // namespace

std::pair<float, std::vector<std::string>> NemotronVocabularyBias::usableSurfaces(
    const CustomVocabularyTerm& term, float defaultBoost) {
  // A weight above the ceiling is replaced, not clamped: 6.0 is used as given, 6.5 becomes the
  // default. Zero and negative weights pass through here and end the term below.
  const float boost = term.weight && !std::isnan(*term.weight) && *term.weight <= kWeightCeiling
                          ? *term.weight
                          : defaultBoost;
  std::vector<std::string> surfaces;
  // Written as a negation so that a default that is not a number is refused too.
  if (!(boost > 0)) return {boost, surfaces};
  std::vector<std::string> written{term.text};
  if (term.aliases) written.insert(written.end(), term.aliases->begin(), term.aliases->end());
  for (std::string& surface : written) {
    const std::vector<std::string> characters = unicode::graphemeClusters(surface);
    // Counting grapheme clusters makes a letter with its combining accent one character; "a b"
    // counts as two and is dropped.
    const auto letters = std::count_if(characters.begin(), characters.end(),
                                       [](const std::string& c) { return !isWhitespaceCharacter(c); });
    const std::u32string scalars = unicode::decodeUtf8(surface);
    const bool eastAsian = std::any_of(scalars.begin(), scalars.end(), isEastAsian);
    if (letters >= (eastAsian ? 2 : 3)) surfaces.push_back(std::move(surface));
  }
  return {boost, surfaces};
}

// Word starts are marked the way pieces mark them; a surface that begins with an East-Asian
// character is written without word breaks, so it gets no marks and loses its spaces.
std::u32string NemotronVocabularyBias::pieceForm(const std::string& surface) {
  const std::string text = normalized(surface);
  const std::u32string scalars = unicode::decodeUtf8(text);
  const bool startsInWord = !scalars.empty() && isEastAsian(scalars.front());
  std::u32string form;
  // Example: "New  York" becomes "▁new▁york", one mark however many spaces separate the words,
  // while "東京 タワー" becomes "東京タワー" because inWord never turns false.
  bool inWord = startsInWord;
  for (const std::string& character : unicode::graphemeClusters(text)) {
    if (isWhitespaceCharacter(character)) {
      inWord = startsInWord;
      continue;
    }
    if (!inWord) form.push_back(kWordStart);
    form += unicode::decodeUtf8(character);
    inWord = true;
  }
  return form;
}

// Example: for the form "▁riva", offset 0 looks up "▁ri", "▁riv" and "▁riva", having skipped "▁"
// and "▁r"; offset 3 looks up "v" and "va". An offset equal to the form's length adds nothing, so
// a completed term asks for no continuation.
void NemotronVocabularyBias::accumulate(const Entry& entry, std::size_t offset, const IdsByPiece& idsByPiece,
                                        std::map<std::int64_t, float>& into) {
  const std::u32string& form = entry.pieceForm;
  std::string prefix;
  int letters = 0;
  for (std::size_t at = offset; at < form.size(); ++at) {
    unicode::appendUtf8(prefix, form[at]);
    if (form[at] != kWordStart) ++letters;
    if (at == offset && form[at] == kWordStart) continue;  // the lone mark spells nothing
    const auto found = idsByPiece.find(prefix);
    if (found == idsByPiece.end()) continue;
    // At the very start of a word, the mark and one letter say too little.
    if (offset == 0 && form.front() == kWordStart && letters < 2) continue;
    for (const std::int64_t id : found->second) {
      // Boosts do not add up: when several entries propose one token, the largest wins.
      const auto [slot, inserted] = into.emplace(id, entry.boost);
      if (!inserted && slot->second < entry.boost) slot->second = entry.boost;
    }
  }
}

std::optional<NemotronVocabularyBias> NemotronVocabularyBias::make(
    const std::vector<CustomVocabularyTerm>& terms,
    const std::unordered_map<std::int64_t, std::string>& pieces, float defaultBoost) {
  NemotronVocabularyBias bias;
  for (const CustomVocabularyTerm& term : terms) {
    auto [boost, surfaces] = usableSurfaces(term, defaultBoost);
    for (const std::string& surface : surfaces) {
      bias.entries_.push_back({pieceForm(surface), boost});
      // No path in the trie is longer than this, so older scalars could not take part in a match.
      bias.tailCap_ = std::max(bias.tailCap_, bias.entries_.back().pieceForm.size());
    }
  }
  if (bias.entries_.empty()) return std::nullopt;

  for (const auto& [id, piece] : pieces) {
    if (isTag(piece)) continue;
    const std::string key = normalized(piece);
    // Pieces that differ only in case share a key, so a term boosts the ids of both spellings.
    bias.idsByPiece_[key].push_back(id);
    bias.pieceById_[id] = unicode::decodeUtf8(key);
  }
  bias.trieRoot_ = std::make_unique<TrieNode>();
  for (std::size_t e = 0; e < bias.entries_.size(); ++e) {
    TrieNode* node = bias.trieRoot_.get();
    for (const char32_t scalar : bias.entries_[e].pieceForm) {
      std::unique_ptr<TrieNode>& child = node->children[scalar];
      if (!child) child = std::make_unique<TrieNode>();
      node = child.get();
      // Nodes hold indices into entries_, not pointers, so they stay valid when the object is
      // moved.
      node->entryIndices.push_back(e);
    }
  }
  for (const Entry& entry : bias.entries_) accumulate(entry, 0, bias.idsByPiece_, bias.freshStartCandidates_);
  return std::optional<NemotronVocabularyBias>(std::move(bias));
}

void NemotronVocabularyBias::observe(std::int64_t tokenId) {
  const auto found = pieceById_.find(tokenId);
  if (found == pieceById_.end()) return;
  tail_ += found->second;
  // Example: with a cap of 5, a tail of 4 and a piece of 3 scalars, the two oldest are dropped.
  if (tail_.size() > tailCap_) tail_.erase(0, tail_.size() - tailCap_);
  cached_.reset();
}

void NemotronVocabularyBias::resetMatchState() {
  tail_.clear();
  cached_.reset();
}

// A match may begin inside an emitted piece: the trie is walked over scalars, from every
// start within the last tailCap scalars.
const std::vector<NemotronVocabularyBias::Candidate>& NemotronVocabularyBias::candidates() {
  if (cached_) return *cached_;
  std::map<std::int64_t, float> working = freshStartCandidates_;
  const std::size_t n = tail_.size();
  const std::size_t k = std::min(tailCap_, n);
  // A suffix counts only if the walk reaches the end of the tail. With the tail "▁ri" and the form
  // "▁riva", the start at 0 matches and continues from offset 3; the start at 1 fails at the root
  // unless some form begins with "r".
  for (std::size_t s = n - k; s < n; ++s) {
    const TrieNode* node = trieRoot_.get();
    for (std::size_t at = s; at < n && node; ++at) {
      const auto child = node->children.find(tail_[at]);
      node = child == node->children.end() ? nullptr : child->second.get();
    }
    if (!node) continue;
    for (const std::size_t e : node->entryIndices) accumulate(entries_[e], n - s, idsByPiece_, working);
  }
  std::vector<Candidate>& list = cached_.emplace();
  list.reserve(working.size());
  for (const auto& [id, boost] : working) list.push_back({id, boost});
  return list;
}

bool nemotronBiasLogEnabled() {
  static const bool enabled = detail::parseBiasLogSwitch(detail::environmentValue("RIVULET_BIAS_LOG"));
  return enabled;
}

}  // namespace rivulet
