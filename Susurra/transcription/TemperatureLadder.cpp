#include "Susurra/transcription/TemperatureLadder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace susurra {
namespace {

using platform::Float16;

// The half nearest to `value`, ties to even: the float conversion may round twice, so its
// neighbours are checked against the exact double.
Float16 roundToHalf(double value) {
  const Float16 candidate = Float16::fromFloat(static_cast<float>(value));
  if (!std::isfinite(candidate.toFloat())) return candidate;
  Float16 best = candidate;
  double bestDistance = std::abs(static_cast<double>(candidate.toFloat()) - value);
  for (const int delta : {-1, 1}) {
    const Float16 neighbour{static_cast<std::uint16_t>(candidate.bits + delta)};
    if (!std::isfinite(neighbour.toFloat())) continue;
    const double distance = std::abs(static_cast<double>(neighbour.toFloat()) - value);
    if (distance < bestDistance || (distance == bestDistance && (neighbour.bits & 1u) == 0)) {
      best = neighbour;
      bestDistance = distance;
    }
  }
  return best;
}

// Half-precision arithmetic: the exact result of two halves (a double holds any product
// or sum of two halves exactly), rounded once to half.
Float16 multiply(Float16 a, Float16 b) {
  return roundToHalf(static_cast<double>(a.toFloat()) * static_cast<double>(b.toFloat()));
}
Float16 add(Float16 a, Float16 b) {
  return roundToHalf(static_cast<double>(a.toFloat()) + static_cast<double>(b.toFloat()));
}

}  // namespace

std::vector<Float16> temperatureLadder(float temperature, float increment, std::int64_t fallbackCount) {
  const Float16 base = Float16::fromFloat(temperature);
  const Float16 step = Float16::fromFloat(increment);
  // A negative count has no ladder of its own: the base temperature is tried once.
  const std::int64_t count = std::max<std::int64_t>(fallbackCount, 0);
  std::vector<Float16> ladder;
  for (std::int64_t i = 0; i <= count; ++i) {
    ladder.push_back(add(base, multiply(roundToHalf(static_cast<double>(i)), step)));
  }
  return ladder;
}

std::string description(Float16 value) {
  const float exact = value.toFloat();
  if (std::isnan(exact)) return "nan";
  if (std::isinf(exact)) return exact > 0 ? "inf" : "-inf";
  // The fewest significant digits that read back as the same half.
  char text[32];
  for (int digits = 1; digits <= 6; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(exact));
    if (Float16::fromFloat(std::strtof(text, nullptr)) == value) break;
  }
  std::string written(text);
  if (written.find_first_of(".e") == std::string::npos) written += ".0";
  return written;
}

}  // namespace susurra
