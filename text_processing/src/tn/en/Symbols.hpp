// The symbol words of the serial-code and word parsers, matched at a byte position.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace text_processing::tn::en {

struct SymbolWord {
  std::string_view symbol;
  std::string_view word;
};

// The entry of `table` whose symbol starts `text`, or nothing.
template <typename Table>
const SymbolWord* symbolAt(const Table& table, std::string_view text) {
  for (const auto& entry : table)
    if (text.substr(0, entry.symbol.size()) == entry.symbol) return &entry;
  return nullptr;
}

}  // namespace text_processing::tn::en
