// Lookup in the parsers' constant word tables.
#pragma once

#include <optional>
#include <string_view>

namespace text_processing::itn::en {

// The value `table` holds for `word`, or nothing.
template <typename Table>
std::optional<typename Table::mapped_type> lookup(const Table& table, std::string_view word) {
  auto found = table.find(word);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace text_processing::itn::en
