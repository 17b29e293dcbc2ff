/*
 * Stores text as UTF-16 units and answers each query at one of three levels. Comparison, prefix
 * and suffix tests, concatenation and hashing use the raw units; slice walks Unicode scalars;
 * count and characters segment the decoded text into grapheme clusters. Lowercasing and
 * replacement travel through UTF-8, so an unpaired surrogate comes back from them as U+FFFD.
 */
#include "Tallow/text/BinaryDistinctString.hpp"

#include <limits>

#include "Tallow/core/FatalError.hpp"
#include "Tallow/text/Utf16.hpp"
#include "platform/core/Unicode.hpp"

namespace tallow {
namespace {

// Units a decoded scalar occupied. An unpaired surrogate decodes to U+FFFD, which counts 1 like
// the unit it came from, so offsets stay aligned with value_.
std::size_t unitLength(char32_t scalar) { return scalar >= 0x10000 ? 2 : 1; }

}  // namespace

BinaryDistinctString::BinaryDistinctString(std::string_view text) : value_(utf16::fromUtf8(text)) {}

// Takes the units as given, without checking surrogates, so slices and joins keep them exactly.
BinaryDistinctString BinaryDistinctString::fromUnits(std::u16string units) {
  BinaryDistinctString out;
  out.value_ = std::move(units);
  return out;
}

BinaryDistinctString::BinaryDistinctString(const std::vector<BinaryDistinctCharacter>& characters) {
  for (const auto& character : characters) value_ += character.bytes();
}

std::string BinaryDistinctString::string() const { return utf16::toUtf8(value_); }

std::int64_t BinaryDistinctString::count() const {
  return static_cast<std::int64_t>(platform::unicode::graphemeClusters(string()).size());
}

// Orders by unit value, not by scalar: U+10000 starts with unit 0xD800 and so sorts before U+FF01.
// When one string is a prefix of the other, the shorter comes first.
std::strong_ordering operator<=>(const BinaryDistinctString& a, const BinaryDistinctString& b) {
  const std::size_t common = std::min(a.value_.size(), b.value_.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a.value_[i] != b.value_[i]) {
      return static_cast<std::uint16_t>(a.value_[i]) <=> static_cast<std::uint16_t>(b.value_[i]);
    }
  }
  return a.value_.size() <=> b.value_.size();
}

BinaryDistinctString BinaryDistinctString::operator+(const BinaryDistinctString& other) const {
  return fromUnits(value_ + other.value_);
}

bool BinaryDistinctString::hasPrefix(const BinaryDistinctString& prefix) const {
  if (prefix.value_.size() > value_.size()) return false;
  return std::u16string_view(value_).substr(0, prefix.value_.size()) == prefix.value_;
}

bool BinaryDistinctString::hasSuffix(const BinaryDistinctString& suffix) const {
  if (suffix.value_.size() > value_.size()) return false;
  // The size check above keeps this unsigned subtraction from wrapping.
  return std::u16string_view(value_).substr(value_.size() - suffix.value_.size()) == suffix.value_;
}

BinaryDistinctString BinaryDistinctString::lowercased() const {
  return BinaryDistinctString(platform::unicode::toLower(string()));
}

BinaryDistinctString BinaryDistinctString::replacingOccurrences(const BinaryDistinctString& of,
                                                                const BinaryDistinctString& with) const {
  std::string text = string();
  const std::string target = of.string();
  const std::string replacement = with.string();
  // An empty target would be found at every position without moving forward, and the loop would
  // not end.
  if (target.empty()) return *this;
  std::string out;
  std::size_t position = 0;
  // Matches are taken left to right without overlap and replacements are not searched again: "aa"
  // to "b" turns "aaa" into "ba".
  for (std::size_t found; (found = text.find(target, position)) != std::string::npos;) {
    out.append(text, position, found - position);
    out += replacement;
    position = found + target.size();
  }
  out.append(text, position);
  return BinaryDistinctString(out);
}

std::int64_t BinaryDistinctString::index(std::int64_t i, std::int64_t offsetBy) const {
  std::int64_t result = 0;
  if (__builtin_add_overflow(i, offsetBy, &result)) fatalError("Index out of bounds");
  // count() itself is accepted, as the end position. Each call segments the whole text again.
  if (result < 0 || result > count()) fatalError("Index out of bounds");
  return result;
}

std::optional<std::int64_t> BinaryDistinctString::index(std::int64_t i, std::int64_t offsetBy,
                                                        std::int64_t limitedBy) const {
  std::int64_t result = 0;
  if (__builtin_add_overflow(i, offsetBy, &result)) fatalError("Index out of bounds");
  // Overflow is fatal before the limit is looked at. With i 2 and limit 6, an offset of 5 gives
  // nothing and an offset of 3 gives 5.
  if (result > limitedBy) return std::nullopt;
  return result;
}

BinaryDistinctString BinaryDistinctString::slice(std::int64_t lower, std::int64_t upper) const {
  const std::u32string scalars = utf16::scalars(value_);
  const auto total = static_cast<std::int64_t>(scalars.size());
  if (lower < 0 || upper > total || lower > upper) fatalError("Index out of bounds");
  std::size_t start = 0;
  std::size_t position = 0;
  // Turns scalar positions into unit offsets. For scalars of 1, 2 and 1 units, slice(1, 2) sets
  // start to 1 and ends with position 3, so the surrogate pair is copied whole.
  for (std::int64_t k = 0; k < upper; ++k) {
    if (k == lower) start = position;
    position += unitLength(scalars[static_cast<std::size_t>(k)]);
  }
  // The loop stops before k reaches lower in this case and start is still 0, so going on would
  // return the text's beginning.
  if (lower == upper) return {};
  if (start == 0 && position == value_.size()) return *this;
  return fromUnits(value_.substr(start, position - start));
}

BinaryDistinctString BinaryDistinctString::slice(std::int64_t lower) const {
  const std::u32string scalars = utf16::scalars(value_);
  // lower may equal the scalar count; the result is then empty.
  if (lower < 0 || lower > static_cast<std::int64_t>(scalars.size())) fatalError("Index out of bounds");
  std::size_t position = 0;
  for (std::int64_t k = 0; k < lower; ++k) position += unitLength(scalars[static_cast<std::size_t>(k)]);
  return fromUnits(value_.substr(position));
}

std::vector<BinaryDistinctCharacter> BinaryDistinctString::characters() const {
  std::vector<BinaryDistinctCharacter> out;
  for (const auto& cluster : platform::unicode::graphemeClusters(string())) {
    out.push_back(BinaryDistinctCharacter::fromText(cluster));
  }
  return out;
}

// Mixes each unit into the running seed, so order matters. It reads just the units that equality
// compares, so equal strings hash alike.
std::size_t BinaryDistinctString::hash() const noexcept {
  std::size_t seed = value_.size();
  for (char16_t unit : value_) seed ^= unit + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

}  // namespace tallow
