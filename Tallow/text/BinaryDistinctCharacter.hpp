// One user-perceived character held as its exact UTF-16 code units (named `bytes`, as the
// element type of binary-distinct strings). Equal and hashed by units; never normalised.
// Immutable value; thread-safe to share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallow {

class BinaryDistinctCharacter {
 public:
  explicit BinaryDistinctCharacter(std::u16string bytes) : bytes_(std::move(bytes)) {}
  // The UTF-16 units of UTF-8 text.
  static BinaryDistinctCharacter fromText(std::string_view text);

  const std::u16string& bytes() const noexcept { return bytes_; }
  std::string string() const;
  // BinaryDistinctCharacter('<text>', bytes: ["0x41", "0x3042"])
  std::string description() const;

  friend bool operator==(const BinaryDistinctCharacter&, const BinaryDistinctCharacter&) = default;

 private:
  std::u16string bytes_;
};

}  // namespace tallow
