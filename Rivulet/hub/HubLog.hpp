// The loggers of the hub and download code, under the package's log subsystem.
#pragma once

#include <string>

#include "platform/core/Log.hpp"

namespace rivulet {

// Category "DownloadUtils": the file downloader, the model cache and the model hub.
const platform::Logger& downloadLogger();
// Category "HFTreeLister".
const platform::Logger& treeListerLogger();
// Category "ModelRegistry".
const platform::Logger& registryLogger();

// A warning; the log keeps warnings at its error level.
void logWarning(const platform::Logger& logger, std::string message);

}  // namespace rivulet
