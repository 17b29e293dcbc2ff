// The street-suffix, directional and state tables of the address parser, built once on
// first use and read-only afterwards.
#pragma once

#include <string_view>
#include <unordered_map>

namespace text_processing::tn::en::address {

using Table = std::unordered_map<std::string_view, std::string_view>;

const Table& suffixes();      // lower-case keys
const Table& directionals();  // upper-case keys
const Table& states();        // upper-case keys

}  // namespace text_processing::tn::en::address
