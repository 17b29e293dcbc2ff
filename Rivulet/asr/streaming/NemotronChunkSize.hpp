// The chunk lengths of the English cache-aware streaming model, each tied to the
// repository that holds the model converted for it. A plain value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Rivulet/models/Repo.hpp"

namespace rivulet {

struct NemotronChunkSize {
  enum Case : std::uint8_t { ms2240, ms1120, ms560 };

  constexpr NemotronChunkSize(Case value) : value(value) {}  // NOLINT: a case is a size
  Case value;

  static constexpr std::array<Case, 3> allCases{ms2240, ms1120, ms560};
  // 2240, 1120 or 560; nullopt for any other length.
  static std::optional<NemotronChunkSize> fromRawValue(std::int64_t milliseconds);

  std::int64_t rawValue() const;
  Repo repo() const;
  // "nemotron_coreml_<ms>ms"
  std::string subdirectory() const;

  friend bool operator==(NemotronChunkSize, NemotronChunkSize) = default;
};

}  // namespace rivulet
