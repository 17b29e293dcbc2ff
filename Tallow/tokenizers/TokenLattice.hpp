// The lattice of candidate pieces over one text and its best-path (Viterbi) search. Nodes
// live in the lattice and refer to each other by index. Thread-compatible: one lattice per
// tokenize call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallow {

class TokenLattice {
 public:
  struct Node {
    int tokenId;
    std::size_t startOffset;  // in characters
    std::size_t length;       // in characters
    float score;
    std::optional<std::size_t> prev;  // index of the best predecessor
    float backtraceScore = 0;
  };

  TokenLattice(std::vector<std::string_view> characters, int bosTokenId, int eosTokenId);
  void insert(int tokenId, std::size_t startOffset, std::size_t length, float score);
  // The nodes of the best path in text order (without the beginning and end nodes); ties go
  // to the predecessor inserted first.
  std::vector<Node> viterbi();
  // The text each node of the best path covers.
  std::vector<std::string> tokens();

 private:
  std::vector<std::string_view> characters_;
  std::vector<Node> nodes_;
  std::vector<std::vector<std::size_t>> startsAt_;
  std::vector<std::vector<std::size_t>> endsAt_;
};

}  // namespace tallow
