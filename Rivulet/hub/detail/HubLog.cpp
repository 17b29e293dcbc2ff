#include "Rivulet/hub/detail/HubLog.hpp"

namespace rivulet {

const AppLogger& downloadLogger() {
  static const AppLogger logger("DownloadUtils");
  return logger;
}

const AppLogger& treeListerLogger() {
  static const AppLogger logger("HFTreeLister");
  return logger;
}

const AppLogger& registryLogger() {
  static const AppLogger logger("ModelRegistry");
  return logger;
}

}  // namespace rivulet
