// A reading of the application's physical memory footprint.
#pragma once

#include <optional>
#include <string>

namespace quedra {

struct MemoryReading {
  // The footprint in bytes; nullopt when it could not be read.
  std::optional<double> bytes;

  static MemoryReading measured(double bytes) { return {bytes}; }
  static MemoryReading unavailable() { return {}; }
  bool isAvailable() const { return bytes.has_value(); }

  // "unavailable", or the byte count in binary units: "512 bytes", "12 KB", "431.5 MB",
  // "1.25 GB" (kilobytes whole, megabytes with one decimal, larger units with two).
  std::string display() const;

  friend bool operator==(const MemoryReading&, const MemoryReading&) = default;
};

// The process's physical footprint: its resident set size from /proc/self/statm, one read
// into a stack buffer. nullopt when the file cannot be read.
std::optional<double> readPhysicalFootprint();

// The number in its shortest form that reads back as the same double; an integral value
// ends in ".0" ("1048576.0", "0.5", "1e+20").
std::string shortestDecimal(double value);

}  // namespace quedra
