/*
 * Formats the time elapsed on the steady clock, so a change of the system time cannot distort it.
 */
#include "Rivulet/tts/common/StoredModelFile.hpp"

#include "Rivulet/core/DecimalText.hpp"

namespace rivulet::StoredModelFile {

std::string secondsSince(std::chrono::steady_clock::time_point start) {
  return fixedDecimals(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2);
}

}  // namespace rivulet::StoredModelFile
