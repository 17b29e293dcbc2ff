// Text and number helpers: trimming a repeated trailing character, decimal rounding and the
// last natural boundary of a text. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tallow {

// Removes `character` (one user-perceived character) from the end at most `upto` times.
std::string trimmingFromEnd(const std::string& text, const std::string& character, int upto);

// (value × 10^decimals) rounded half away from zero, divided back, all in single precision.
float rounded(float value, int decimals);

// The longest prefix ending at a sentence, clause or last-space boundary whose trimmed form
// encodes to at least `minTokenCount` tokens; nothing when none passes.
std::optional<std::string> lastNaturalBoundary(
    const std::string& text, std::int64_t minTokenCount,
    const std::function<std::vector<int>(const std::string&)>& encode);

}  // namespace tallow
