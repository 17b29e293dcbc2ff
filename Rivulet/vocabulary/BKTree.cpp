#include "Rivulet/vocabulary/BKTree.hpp"

#include <algorithm>

#include "Rivulet/vocabulary/VocabularyText.hpp"

namespace rivulet {

BKTree::BKTree(const std::vector<CustomVocabularyTerm>& terms)
    : termCount_(static_cast<std::int64_t>(terms.size())) {
  // Inserting one term after the other builds the same tree as grouping every later term by
  // its distance to the first and building each group alike.
  auto nodes = std::make_shared<std::vector<Node>>();
  nodes->reserve(terms.size());
  for (const auto& term : terms) {
    Node node{term, term.textLowercased, VocabularyText::comparableCharacters(term.textLowercased), {}};
    if (nodes->empty()) {
      nodes->push_back(std::move(node));
      continue;
    }
    std::size_t at = 0;
    while (true) {
      const std::int64_t distance = VocabularyText::editDistance(node.key, (*nodes)[at].key);
      auto& children = (*nodes)[at].children;
      const auto child = std::find_if(children.begin(), children.end(),
                                      [&](const auto& entry) { return entry.first == distance; });
      if (child == children.end()) {
        children.emplace_back(distance, nodes->size());
        (*nodes)[at].largestLabel = std::max((*nodes)[at].largestLabel, distance);
        nodes->push_back(std::move(node));
        break;
      }
      at = child->second;
    }
  }
  nodes_ = std::move(nodes);
}

std::vector<BKTree::SearchResult> BKTree::search(const std::string& query, std::int64_t maxDistance) const {
  std::vector<SearchResult> results;
  if (nodes_->empty() || maxDistance < 0) return results;
  const auto characters = VocabularyText::comparableCharacters(query);
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const Node& node = (*nodes_)[stack.back()];
    stack.pop_back();
    // Past the largest label plus the radius the exact distance decides nothing: no child is
    // in reach and the key is not a result.
    const auto within =
        VocabularyText::editDistanceWithin(characters, node.key, node.largestLabel + maxDistance);
    if (!within) continue;
    const std::int64_t distance = *within;
    if (distance <= maxDistance) results.push_back({node.term, node.text, distance});
    const std::int64_t low = std::max<std::int64_t>(distance - maxDistance, 0);
    const std::int64_t high = distance + maxDistance;
    for (const auto& [label, child] : node.children)
      if (label >= low && label <= high) stack.push_back(child);
  }
  return results;
}

}  // namespace rivulet
