/*
 * Builds the whole line first and writes it in one call, whose short count reveals a failure that
 * is then logged instead of thrown.
 */
#include "Rivulet/diarization/offline/detail/Profiling.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet::offline_detail {

void emitProfileLog(std::string_view message, std::string_view category) {
  const std::string line = "[Profiling] " + std::string(message) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size())
    AppLogger(std::string(category))
        .warning(std::string("Failed to write profiling log: ") + std::strerror(errno));
}

}  // namespace rivulet::offline_detail
