// A 128-bit UUID (version 4 when generated) with its canonical text form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Uuid {
 public:
  // The nil UUID (all zero).
  Uuid() = default;
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A new random version-4 UUID. Thread-safe.
  static Uuid random();

  // Parses the 8-4-4-4-12 hexadecimal form in either letter case; nullopt otherwise.
  static std::optional<Uuid> parse(std::string_view text);

  // The canonical upper-case form, 36 characters.
  std::string string() const;

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace platform
