// Reads the tagged text a classify grammar writes: a list of fields, each a name with a
// quoted text, a nested list in braces, or (for `preserve_order`) a bare word. Malformed text
// never fails: reading stops where no name can be read. Thread-compatible.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace text_processing::fst {

struct Field;
using FieldList = std::vector<Field>;

// The value of the `preserve_order` field: the block keeps its written order.
struct OrderFlag {};

struct Field {
  std::string name;
  std::variant<std::string, FieldList, OrderFlag> value;
};

class TagParser {
 public:
  explicit TagParser(std::string_view tagged);

  // Parses fields from the current position up to the end or a closing brace, which is left
  // for the caller.
  FieldList fields();

 private:
  void skipWhitespace();
  std::string readName();
  std::string readQuoted();
  FieldList readNested();
  bool at(char32_t c) const { return pos_ < text_.size() && text_[pos_] == c; }

  std::u32string text_;
  std::size_t pos_ = 0;
};

}  // namespace text_processing::fst
