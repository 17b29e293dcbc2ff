#include "Rivulet/tts/common/StoredModelFile.hpp"

#include <cstdio>

namespace rivulet::StoredModelFile {

std::string secondsSince(std::chrono::steady_clock::time_point start) {
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return elapsed;
}

}  // namespace rivulet::StoredModelFile
