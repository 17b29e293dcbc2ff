// Text whose identity is its exact sequence of UTF-16 code units: compared, hashed and
// ordered by units, never normalised, so "é" (U+00E9) and "e" + U+0301 stay two keys.
// Text queries (count, slicing, characters) decode on each call. Slicing positions and
// their bound check both count Unicode scalars. Immutable value; thread-safe to share.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tallow/text/BinaryDistinctCharacter.hpp"

namespace tallow {

class BinaryDistinctString {
 public:
  BinaryDistinctString() = default;
  // From UTF-8 text: its UTF-16 encoding, unnormalised.
  BinaryDistinctString(std::string_view text);  // NOLINT: built from text like a literal
  BinaryDistinctString(const char* text) : BinaryDistinctString(std::string_view(text)) {}
  BinaryDistinctString(const std::string& text) : BinaryDistinctString(std::string_view(text)) {}
  static BinaryDistinctString fromUnits(std::u16string units);
  explicit BinaryDistinctString(const BinaryDistinctCharacter& character) : value_(character.bytes()) {}
  explicit BinaryDistinctString(const std::vector<BinaryDistinctCharacter>& characters);

  const std::u16string& value() const noexcept { return value_; }
  // The decoded text (UTF-8); an unpaired surrogate decodes to U+FFFD.
  std::string string() const;
  std::string description() const { return string(); }
  // Characters (grapheme clusters) of the decoded text, not code units.
  std::int64_t count() const;
  std::int64_t startIndex() const { return 0; }
  std::int64_t endIndex() const { return count(); }

  friend bool operator==(const BinaryDistinctString&, const BinaryDistinctString&) = default;
  friend std::strong_ordering operator<=>(const BinaryDistinctString& a, const BinaryDistinctString& b);

  BinaryDistinctString operator+(const BinaryDistinctString& other) const;
  bool hasPrefix(const BinaryDistinctString& prefix) const;
  bool hasSuffix(const BinaryDistinctString& suffix) const;
  BinaryDistinctString lowercased() const;
  BinaryDistinctString replacingOccurrences(const BinaryDistinctString& of,
                                            const BinaryDistinctString& with) const;

  // i + n, which must lie in 0 ... count ("Index out of bounds" otherwise).
  std::int64_t index(std::int64_t i, std::int64_t offsetBy) const;
  // Nothing when i + n is above `limit`; the limit binds only upward.
  std::optional<std::int64_t> index(std::int64_t i, std::int64_t offsetBy, std::int64_t limitedBy) const;

  // Units of the scalars lower ..< upper, and lower ... end.
  BinaryDistinctString slice(std::int64_t lower, std::int64_t upper) const;
  BinaryDistinctString slice(std::int64_t lower) const;

  std::vector<BinaryDistinctCharacter> characters() const;

  std::size_t hash() const noexcept;

 private:
  std::u16string value_;
};

struct BinaryDistinctStringHash {
  std::size_t operator()(const BinaryDistinctString& s) const noexcept { return s.hash(); }
};

// Inserts every entry of `other` (a map, or a vector of pairs); an existing key's value becomes
// strategy(current, incoming).
template <typename Value, typename OtherMap, typename Strategy>
void merge(std::unordered_map<BinaryDistinctString, Value, BinaryDistinctStringHash>& into,
           const OtherMap& other, Strategy strategy) {
  for (const auto& [key, value] : other) {
    BinaryDistinctString converted(key);
    auto found = into.find(converted);
    if (found == into.end()) {
      into.emplace(std::move(converted), value);
    } else {
      found->second = strategy(found->second, value);
    }
  }
}
template <typename Value, typename OtherMap, typename Strategy>
std::unordered_map<BinaryDistinctString, Value, BinaryDistinctStringHash> merging(
    const std::unordered_map<BinaryDistinctString, Value, BinaryDistinctStringHash>& base,
    const OtherMap& other, Strategy strategy) {
  auto copy = base;
  merge(copy, other, strategy);
  return copy;
}

}  // namespace tallow

template <>
struct std::hash<tallow::BinaryDistinctString> {
  std::size_t operator()(const tallow::BinaryDistinctString& s) const noexcept { return s.hash(); }
};
