/*
 * Records candidate pieces by the character positions where they start and end, then finds the
 * chain from beginning to end with the highest summed score. Insert all candidates before calling
 * tokens, which runs viterbi and joins the characters each chosen node covers.
 */
#include "Tallow/tokenizers/TokenLattice.hpp"

#include <algorithm>

namespace tallow {

TokenLattice::TokenLattice(std::vector<std::string_view> characters, int bosTokenId, int eosTokenId)
    : characters_(std::move(characters)), startsAt_(characters_.size() + 1), endsAt_(characters_.size() + 1) {
  const std::size_t n = characters_.size();
  // The beginning node is index 0 and the end node index 1. The end node is also first in its
  // position's list, which viterbi relies on when it calls front().
  nodes_.push_back({bosTokenId, 0, 0, 0, std::nullopt, 0});
  nodes_.push_back({eosTokenId, n, 0, 0, std::nullopt, 0});
  startsAt_[n].push_back(1);
  endsAt_[0].push_back(0);
}

// The sum of startOffset and length must not exceed the character count, because both position
// lists are indexed with it.
void TokenLattice::insert(int tokenId, std::size_t startOffset, std::size_t length, float score) {
  const std::size_t index = nodes_.size();
  nodes_.push_back({tokenId, startOffset, length, score, std::nullopt, 0});
  startsAt_[startOffset].push_back(index);
  endsAt_[startOffset + length].push_back(index);
}

std::vector<TokenLattice::Node> TokenLattice::viterbi() {
  const std::size_t n = characters_.size();
  if (startsAt_[0].empty()) return {};
  for (std::size_t p = 0; p <= n; ++p) {
    for (const std::size_t r : startsAt_[p]) {
      auto& right = nodes_[r];
      right.prev.reset();
      std::optional<std::size_t> best;
      float bestScore = 0;
      for (const std::size_t l : endsAt_[p]) {
        // Scores add up along a path: with "a" at -1, "b" at -1 and "ab" at -3, the pair's -2
        // beats -3.
        const float s = nodes_[l].backtraceScore + right.score;
        if (!best || s > bestScore) {
          best = l;
          bestScore = s;
        }
      }
      if (best) {
        right.prev = best;
        right.backtraceScore = bestScore;
      }
    }
    if (p == n) {
      const auto& end = nodes_[startsAt_[n].front()];
      if (!end.prev) return {};
      std::vector<Node> path;
      for (std::size_t at = *end.prev; nodes_[at].prev; at = *nodes_[at].prev) path.push_back(nodes_[at]);
      std::reverse(path.begin(), path.end());
      return path;
    }
    // A position where no node starts ends the search with an empty result, even if a longer piece
    // spans it.
    if (startsAt_[p + 1].empty()) return {};
  }
  return {};
}

std::vector<std::string> TokenLattice::tokens() {
  std::vector<std::string> out;
  for (const auto& node : viterbi()) {
    std::string text;
    for (std::size_t i = node.startOffset; i < node.startOffset + node.length; ++i) text += characters_[i];
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace tallow
