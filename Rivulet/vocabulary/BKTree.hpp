// An edit-distance index (Burkhard-Keller tree) over vocabulary terms keyed by their
// lower-cased text: a search visits only the subtrees whose distance labels lie within the
// radius of the query's distance to each visited key. Immutable after construction; copies
// share the nodes; thread-safe for concurrent searches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/asr/CustomVocabularyTerm.hpp"

namespace rivulet {

class BKTree {
 public:
  struct SearchResult {
    CustomVocabularyTerm term;
    std::string normalizedText;  // the matched key
    std::int64_t distance = 0;   // to the lower-cased query
  };

  // Terms with equal keys are all kept (the later ones under distance 0).
  explicit BKTree(const std::vector<CustomVocabularyTerm>& terms);

  bool isEmpty() const { return nodes_->empty(); }
  std::int64_t count() const { return termCount_; }

  // Every term whose key lies within `maxDistance` edits of the lower-cased query, in visiting
  // order (unspecified). A negative distance finds nothing.
  std::vector<SearchResult> search(const std::string& query, std::int64_t maxDistance) const;

 private:
  struct Node {
    CustomVocabularyTerm term;
    std::string text;                                            // the key
    std::u32string key;                                          // the key's characters
    std::vector<std::pair<std::int64_t, std::size_t>> children;  // distance, node index
    std::int64_t largestLabel = 0;
  };

  // Nodes in a flat list (the root first) so no operation recurses along a deep chain.
  std::shared_ptr<const std::vector<Node>> nodes_;
  std::int64_t termCount_ = 0;
};

}  // namespace rivulet
