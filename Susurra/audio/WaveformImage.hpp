// Raw samples drawn as a bitmap: the bytes of the float samples taken as pixels, four
// bytes each, row after row. The layout is 32-bit pixels with premultiplied alpha first,
// little-endian (in memory: blue, green, red, alpha), which Qt reads as
// ARGB32_Premultiplied without conversion. A plain value; thread-compatible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace susurra {

struct WaveformImage {
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;  // width × 4
  std::vector<std::uint8_t> pixels;

  // The picture of the first width × height samples, for a size whose integer parts are
  // taken. Nothing (with an error line) when a part is below 1 or not finite, when the
  // picture would not fit in memory, or when fewer samples are given than it has pixels.
  static std::optional<WaveformImage> create(std::span<const float> samples, double width, double height);
};

}  // namespace susurra
