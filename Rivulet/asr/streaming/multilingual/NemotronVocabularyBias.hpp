// Steers the multilingual recognizer's greedy token choice towards custom-vocabulary terms:
// before each choice it proposes token ids with an additive logit boost, namely the tokens
// that can begin a term and the tokens that continue a term whose beginning matches the end
// of the text emitted so far. It works one decoding step at a time and never rescores text.
//
// Every surface of a term (its text and its aliases) is kept in piece form: lower-cased, NFC,
// with the word-start mark U+2581 before each word the way the model's pieces are written
// (none at all for a surface that begins with an East-Asian character). A trie over these
// forms is matched against a tail of the emitted pieces no longer than the longest form.
//
// Thread-compatible: observe(), candidates() and resetMatchState() change the match state,
// so one object belongs to one recognizer and is used under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Rivulet/asr/CustomVocabularyTerm.hpp"

namespace rivulet {

class NemotronVocabularyBias {
 public:
  // One usable surface of a term.
  struct Entry {
    std::u32string pieceForm;
    float boost = 0;
  };
  struct Candidate {
    std::int64_t tokenId = 0;
    float boost = 0;  // always greater than 0
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };

  // Terms whose weight is absent, not a number or above 6.0 take `defaultBoost`; a term whose
  // boost is not above 0 is dropped, and so is a surface with fewer than 3 non-whitespace
  // characters (2 when it holds an East-Asian character). `pieces` maps token ids to their
  // pieces; pieces in angle brackets (tags, the blank) never become candidates. Nothing when
  // no surface is left.
  static std::optional<NemotronVocabularyBias> make(
      const std::vector<CustomVocabularyTerm>& terms,
      const std::unordered_map<std::int64_t, std::string>& pieces, float defaultBoost);

  // Reports one emitted token; an id without a piece (a tag, the blank) changes nothing.
  void observe(std::int64_t tokenId);
  // Forgets the emitted text; the terms stay.
  void resetMatchState();
  // The boosts for the next step, each token once with its largest boost, in token-id order;
  // computed once per change of the tail. The reference lives until the next observe() or
  // resetMatchState().
  const std::vector<Candidate>& candidates();

  const std::vector<Entry>& entries() const { return entries_; }
  const std::u32string& tail() const { return tail_; }
  std::size_t tailCap() const { return tailCap_; }

 private:
  struct TrieNode {
    std::map<char32_t, std::unique_ptr<TrieNode>> children;
    // Every entry whose piece form begins with the path to this node.
    std::vector<std::size_t> entryIndices;
  };
  using IdsByPiece = std::unordered_map<std::string, std::vector<std::int64_t>>;

  NemotronVocabularyBias() = default;

  static std::pair<float, std::vector<std::string>> usableSurfaces(const CustomVocabularyTerm& term,
                                                                   float defaultBoost);
  static std::u32string pieceForm(const std::string& surface);
  // Every token whose piece spells the entry from `offset` up to some later position.
  static void accumulate(const Entry& entry, std::size_t offset, const IdsByPiece& idsByPiece,
                         std::map<std::int64_t, float>& into);

  std::vector<Entry> entries_;
  std::unique_ptr<TrieNode> trieRoot_;
  std::map<std::int64_t, float> freshStartCandidates_;
  IdsByPiece idsByPiece_;
  std::unordered_map<std::int64_t, std::u32string> pieceById_;
  std::u32string tail_;
  std::size_t tailCap_ = 0;
  std::optional<std::vector<Candidate>> cached_;
};

// RIVULET_BIAS_LOG, read once for the life of the process: on when set to a non-empty value
// other than "0" and "false" (any case).
bool nemotronBiasLogEnabled();

}  // namespace rivulet
