// Inflates a raw DEFLATE stream (no gzip or zlib wrapper) in one piece.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace rivulet::luxtts_detail {

struct InflateFailure {
  std::string description;
};

// The inflated bytes, or why the stream is not one whole DEFLATE stream (truncated,
// corrupt, or followed by other bytes).
std::variant<std::string, InflateFailure> inflateRaw(std::string_view compressed);

}  // namespace rivulet::luxtts_detail
