// The offline stages' timing lines on standard error, prefixed "[Profiling] ".
#pragma once

#include <string_view>

namespace rivulet::offline_detail {

// Writes the line; a failed write is logged as a warning under `category`.
void emitProfileLog(std::string_view message, std::string_view category);

}  // namespace rivulet::offline_detail
