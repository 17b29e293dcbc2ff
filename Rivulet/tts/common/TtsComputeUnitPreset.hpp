// A named choice of compute units for the synthesis engines, with the forms a command-line
// value may take. On Linux a preset is a thread and precision choice of the model runtime;
// the names stay those users and stored settings already know.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

class TtsComputeUnitPreset {
 public:
  enum Case { defaultPreset, allAne, cpuAndGpu, cpuOnly, aneTailGpu };

  constexpr TtsComputeUnitPreset(Case value) : value_(value) {}  // NOLINT: a case converts to its preset

  static constexpr std::array<Case, 5> allCases = {defaultPreset, allAne, cpuAndGpu, cpuOnly, aneTailGpu};

  // Lower-cased (not trimmed), then one of the accepted forms: "default"; "all-ane", "ane",
  // "neural-engine"; "cpu-and-gpu", "cpuandgpu", "gpu"; "cpu-only", "cpu", "cpuonly";
  // "ane-tail-gpu", "anetailgpu", "m5". Anything else is no preset.
  static std::optional<TtsComputeUnitPreset> fromCliValue(std::string_view value);
  // The exact raw values only ("default", "allAne", "cpuAndGpu", "cpuOnly", "aneTailGpu").
  static std::optional<TtsComputeUnitPreset> fromRawValue(std::string_view value);

  std::string_view rawValue() const;
  std::string_view cliValue() const;
  // One setting for every stage, or nothing for the presets that mix them per stage.
  std::optional<platform::ComputeUnits> uniformUnits() const;

  Case value() const { return value_; }
  bool operator==(const TtsComputeUnitPreset&) const = default;

 private:
  Case value_;
};

}  // namespace rivulet
