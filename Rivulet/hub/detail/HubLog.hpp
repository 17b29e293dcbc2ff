// The loggers of the hub and download code, under the package's default log subsystem.
#pragma once

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

// Category "DownloadUtils": the file downloader, the model cache and the model hub.
const AppLogger& downloadLogger();
// Category "HFTreeLister".
const AppLogger& treeListerLogger();
// Category "ModelRegistry".
const AppLogger& registryLogger();

}  // namespace rivulet
