/*
 * Turns float samples into a bitmap by copying their bytes unchanged, with no scaling and no curve
 * drawn. Each size check comes before the allocation and the copy, so a rejected request costs
 * just a log line.
 */
#include "Susurra/audio/WaveformImage.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Tallow/core/Logging.hpp"

namespace susurra {

namespace {

// Pixels for one side: its integer part, or nothing when below 1, not finite or too large.
std::optional<int> side(double size) {
  if (!std::isfinite(size)) return std::nullopt;
  const double whole = std::trunc(size);
  // 2.9 gives 2, while 0.9 gives 0 and is refused. The upper test keeps the cast to int defined.
  if (whole < 1 || whole > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(whole);
}

}  // namespace

std::optional<WaveformImage> WaveformImage::create(std::span<const float> samples, double width,
                                                   double height) {
  const auto columns = side(width);
  const auto rows = side(height);
  if (!columns || !rows) {
    tallow::Logging::error("Failed to create waveform image: invalid size");
    return std::nullopt;
  }
  // Both sides fit in an int, so their 64-bit product cannot overflow.
  const auto pixelCount = static_cast<std::uint64_t>(*columns) * static_cast<std::uint64_t>(*rows);
  if (pixelCount > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
    tallow::Logging::error("Failed to create waveform image: invalid size");
    return std::nullopt;
  }
  // A 100 × 50 picture needs 5000 samples; with 6000 the last 1000 are ignored.
  if (samples.size() < pixelCount) {
    // Reading past the samples would draw whatever memory follows them.
    tallow::Logging::error("Failed to create waveform image: " + std::to_string(samples.size()) +
                           " samples for " + std::to_string(pixelCount) + " pixels");
    return std::nullopt;
  }
  WaveformImage image;
  image.width = *columns;
  image.height = *rows;
  image.bytesPerRow = static_cast<std::size_t>(*columns) * sizeof(float);
  // The check against the size_t limit above keeps this byte count from wrapping.
  image.pixels.resize(static_cast<std::size_t>(pixelCount) * sizeof(float));
  std::memcpy(image.pixels.data(), samples.data(), image.pixels.size());
  return image;
}

}  // namespace susurra
