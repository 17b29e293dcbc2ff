/*
 * Each accessor asks AppLogger::shared for one fixed category name and passes on the returned
 * reference.
 */
#include "Rivulet/hub/detail/HubLog.hpp"

namespace rivulet {

const AppLogger& downloadLogger() { return AppLogger::shared("DownloadUtils"); }

const AppLogger& treeListerLogger() { return AppLogger::shared("HFTreeLister"); }

const AppLogger& registryLogger() { return AppLogger::shared("ModelRegistry"); }

}  // namespace rivulet
