/*
 * Joins a shape's sizes with a separator, which gives the bracketed and the "x" form one common
 * loop.
 */
#include "Rivulet/asr/parakeet/tdt/detail/ShapeText.hpp"

namespace rivulet::detail {
namespace {

std::string joined(const std::vector<std::int64_t>& shape, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // Separators go between sizes only; an empty shape yields "[]" or an empty string.
    if (i > 0) text += separator;
    text += std::to_string(shape[i]);
  }
  return text;
}

}  // namespace

std::string shapeList(const std::vector<std::int64_t>& shape) { return "[" + joined(shape, ", ") + "]"; }

std::string shapeSizes(const std::vector<std::int64_t>& shape) { return joined(shape, "x"); }

}  // namespace rivulet::detail
