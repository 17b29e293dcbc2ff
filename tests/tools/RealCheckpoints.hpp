// Where the real-checkpoint fixture put the converted sets (QUEDRA_REAL_CHECKPOINTS), and the
// note it leaves beside a set the model hub did not serve.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace rivulet::testing {

// Empty when the variable is not set.
inline std::filesystem::path realCheckpoints() {
  const char* folder = std::getenv("QUEDRA_REAL_CHECKPOINTS");
  return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// Why `marker` says a set is missing ("not served" when it gives no reason), or empty when
// there is no marker.
inline std::string unavailableReason(const std::filesystem::path& marker) {
  std::ifstream in(marker);
  if (!in) return "";
  std::string reason;
  std::getline(in, reason);
  return reason.empty() ? "not served" : reason;
}

}  // namespace rivulet::testing
