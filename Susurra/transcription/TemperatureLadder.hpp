// The temperatures of the fallback ladder, computed in half precision as the decoder uses
// them. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/Float16.hpp"

namespace susurra {

// fallbackCount + 1 entries, entry i = T + i × I with T, I and i converted to half and the
// product and sum each rounded to half. A negative count gives the base temperature alone.
std::vector<platform::Float16> temperatureLadder(float temperature, float increment,
                                                 std::int64_t fallbackCount);

// A half-precision value's shortest text.
std::string description(platform::Float16 value);

}  // namespace susurra
