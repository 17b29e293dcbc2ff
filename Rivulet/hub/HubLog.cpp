/*
 * Creates each category's logger on first use and hands out references to function-local statics,
 * so callers share one instance per category and never own it; logWarning forwards its message at
 * error level.
 */
#include "Rivulet/hub/HubLog.hpp"

namespace rivulet {
namespace {
constexpr const char* kSubsystem = "com.rivuletlabs";
}

const platform::Logger& downloadLogger() {
  static const platform::Logger logger(kSubsystem, "DownloadUtils");
  return logger;
}

const platform::Logger& treeListerLogger() {
  static const platform::Logger logger(kSubsystem, "HFTreeLister");
  return logger;
}

const platform::Logger& registryLogger() {
  static const platform::Logger logger(kSubsystem, "ModelRegistry");
  return logger;
}

void logWarning(const platform::Logger& logger, std::string message) { logger.error(std::move(message)); }

}  // namespace rivulet
