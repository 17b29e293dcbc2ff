// A prefix tree of texts over their characters (grapheme clusters). Built once, then
// read-only; concurrent const use is safe.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallow {

class Trie {
 public:
  struct Node {
    bool isLeaf = false;
    std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
  };

  // Stores one sequence of characters; the empty sequence marks the root.
  void insert(const std::vector<std::string_view>& characters);
  // The stored sequences that are prefixes of `characters`, shortest first, as character
  // counts; the walk stops at the first character that leaves the tree.
  std::vector<std::size_t> commonPrefixLengths(const std::vector<std::string_view>& characters,
                                               std::size_t from) const;

 private:
  Node root_;
};

}  // namespace tallow
