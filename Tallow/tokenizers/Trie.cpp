/*
 * Grows the tree by one node per new character, then walks it from a given position, noting a
 * length wherever a stored sequence ends.
 */
#include "Tallow/tokenizers/Trie.hpp"

namespace tallow {

void Trie::insert(const std::vector<std::string_view>& characters) {
  Node* node = &root_;
  for (const auto character : characters) {
    auto it = node->children.find(character);
    // The views belong to the caller, so a new node's key is an owned copy.
    if (it == node->children.end())
      it = node->children.emplace(std::string(character), std::make_unique<Node>()).first;
    node = it->second.get();
  }
  node->isLeaf = true;
}

std::vector<std::size_t> Trie::commonPrefixLengths(const std::vector<std::string_view>& characters,
                                                   std::size_t from) const {
  std::vector<std::size_t> out;
  const Node* node = &root_;
  for (std::size_t i = from; i < characters.size(); ++i) {
    const auto it = node->children.find(characters[i]);
    if (it == node->children.end()) break;
    node = it->second.get();
    // With "a" and "abc" stored, walking "abcd" from 0 yields 1 and 3.
    if (node->isLeaf) out.push_back(i - from + 1);
  }
  return out;
}

}  // namespace tallow
