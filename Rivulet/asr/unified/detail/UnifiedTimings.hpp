// Token timings as both Unified recognizers collect them. A pure function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet::detail {

// Appends `timing`, first pulling the previous timing's end back to the new start (never
// before its own start) when they overlap.
void appendTiming(std::vector<TokenTiming>& timings, TokenTiming timing);

}  // namespace rivulet::detail
