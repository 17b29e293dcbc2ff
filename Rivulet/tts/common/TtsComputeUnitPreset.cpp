/*
 * Maps presets to and from their text forms through one constant table, and to a single compute
 * unit setting where one applies. Parsing scans the table, while the name getters index it
 * directly by the enum value.
 */
#include "Rivulet/tts/common/TtsComputeUnitPreset.hpp"

#include <string>

#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

struct Row {
  TtsComputeUnitPreset::Case value;
  std::string_view raw;
  std::string_view cli;
  std::array<std::string_view, 3> accepted;
};

// Rows must stand in the order of Case, because rowOf uses the value as the index. Accepted forms
// must be lower case to match the lowered input, and unused slots hold "".
constexpr std::array<Row, 5> kRows = {{
    {TtsComputeUnitPreset::defaultPreset, "default", "default", {"default", "", ""}},
    {TtsComputeUnitPreset::allAne, "allAne", "all-ane", {"all-ane", "ane", "neural-engine"}},
    {TtsComputeUnitPreset::cpuAndGpu, "cpuAndGpu", "cpu-and-gpu", {"cpu-and-gpu", "cpuandgpu", "gpu"}},
    {TtsComputeUnitPreset::cpuOnly, "cpuOnly", "cpu-only", {"cpu-only", "cpu", "cpuonly"}},
    {TtsComputeUnitPreset::aneTailGpu, "aneTailGpu", "ane-tail-gpu", {"ane-tail-gpu", "anetailgpu", "m5"}},
}};

const Row& rowOf(TtsComputeUnitPreset::Case value) { return kRows[static_cast<std::size_t>(value)]; }

}  // namespace

std::optional<TtsComputeUnitPreset> TtsComputeUnitPreset::fromCliValue(std::string_view value) {
  const auto lowered = platform::unicode::toLower(value);
  // Without this check an empty value would equal the "" padding in the first row and select the
  // default preset.
  if (lowered.empty()) return std::nullopt;
  for (const auto& row : kRows)
    for (const auto form : row.accepted)
      if (form == lowered) return TtsComputeUnitPreset(row.value);
  return std::nullopt;
}

// Compares without folding case, so "allAne" matches but "allane" and "all-ane" do not.
std::optional<TtsComputeUnitPreset> TtsComputeUnitPreset::fromRawValue(std::string_view value) {
  for (const auto& row : kRows)
    if (row.raw == value) return TtsComputeUnitPreset(row.value);
  return std::nullopt;
}

std::string_view TtsComputeUnitPreset::rawValue() const { return rowOf(value_).raw; }

std::string_view TtsComputeUnitPreset::cliValue() const { return rowOf(value_).cli; }

std::optional<platform::ComputeUnits> TtsComputeUnitPreset::uniformUnits() const {
  switch (value_) {
    case allAne:
      return platform::ComputeUnits::cpuAndNeuralEngine;
    case cpuAndGpu:
      return platform::ComputeUnits::cpuAndGPU;
    case cpuOnly:
      return platform::ComputeUnits::cpuOnly;
    case defaultPreset:
    case aneTailGpu:
      return std::nullopt;
  }
  // Reached only if the value is none of the named cases.
  return std::nullopt;
}

}  // namespace rivulet
