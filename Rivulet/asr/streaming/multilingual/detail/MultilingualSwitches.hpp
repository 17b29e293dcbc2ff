// The environment switches of the multilingual decode loop, and how each reads its variable.
// Parsing is pure; the read functions look at the environment on every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivulet::detail {

// RIVULET_VAD_RMS_THRESHOLD: a number strictly between 0 and 1, else 0 (gate off).
float parseVadRmsThreshold(const std::optional<std::string>& value);
// RIVULET_VAD_HANGOVER_CHUNKS: a base-10 integer of at least 1, else 2.
std::int64_t parseVadHangoverChunks(const std::optional<std::string>& value);
// RIVULET_RESCUE_RMS_THRESHOLD: the number, 0.0025 when unset or not a number.
float parseRescueRmsThreshold(const std::optional<std::string>& value);
// RIVULET_DISABLE_BLANK_RESCUE: on when unset or "0", "false", "no" (any case).
bool parseBlankRescueEnabled(const std::optional<std::string>& value);
// RIVULET_BIAS_LOG: on when set to a non-empty value other than "0" and "false" (any case).
bool parseBiasLogSwitch(const std::optional<std::string>& value);
// "0", "false" or "no" in any case.
bool saysNo(const std::string& value);

std::optional<std::string> environmentValue(const char* name);
// RIVULET_ENABLE_SMART_SPECULATIVE: on unless it says no.
bool smartSpeculativeEnabled();
// RIVULET_DISABLE_TRIPLE_STAGE set at all: no look-ahead encoding.
bool lookAheadDisabled();
// RIVULET_DISABLE_TOKEN_PREALLOC set at all: fresh token arrays per step.
bool tokenPreallocationDisabled();

}  // namespace rivulet::detail
