/*
 * Maps each chunk length to its milliseconds, its repository and its folder name. rawValue is the
 * base of the others: fromRawValue searches allCases by it, and subdirectory builds on it, so 1120
 * gives "nemotron_coreml_1120ms".
 */
#include "Rivulet/asr/streaming/NemotronChunkSize.hpp"

namespace rivulet {

std::optional<NemotronChunkSize> NemotronChunkSize::fromRawValue(std::int64_t milliseconds) {
  for (const Case value : allCases)
    if (NemotronChunkSize(value).rawValue() == milliseconds) return NemotronChunkSize(value);
  return std::nullopt;
}

std::int64_t NemotronChunkSize::rawValue() const {
  // The last case leaves the switch for the final return, so every path returns a value.
  switch (value) {
    case ms2240:
      return 2240;
    case ms1120:
      return 1120;
    case ms560:
      break;
  }
  return 560;
}

Repo NemotronChunkSize::repo() const {
  switch (value) {
    case ms2240:
      return Repo::nemotronStreaming2240;
    case ms1120:
      return Repo::nemotronStreaming1120;
    case ms560:
      break;
  }
  return Repo::nemotronStreaming560;
}

std::string NemotronChunkSize::subdirectory() const {
  return "nemotron_coreml_" + std::to_string(rawValue()) + "ms";
}

}  // namespace rivulet
