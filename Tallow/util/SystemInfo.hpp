// Host texts: absolute-path resolution and the processor and machine descriptions, read
// once per process on first use (from /proc/cpuinfo and the DMI product name on Linux).
// Thread-safe.
#pragma once

#include <string>

namespace tallow {

// Expands a leading "~" or "~user"; an absolute result is returned unchanged, a relative
// one is joined to the current directory.
std::string resolveAbsolutePath(const std::string& path);

struct SystemInfo {
  static const std::string& processor();
  static const std::string& cores();
  static const std::string& threads();
  static const std::string& vendor();
  static const std::string& family();
  static const std::string& hwModel();
};

}  // namespace tallow
