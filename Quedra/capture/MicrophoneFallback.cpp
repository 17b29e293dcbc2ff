#include "Quedra/capture/MicrophoneFallback.hpp"

namespace quedra {

std::string MicrophoneFallback::message() const {
  return chosen + " is not connected. Using " + fallback.value_or("the system default") + ".";
}

std::string MicrophoneFallback::overlayStatus() const {
  return "Using " + fallback.value_or("the system default") + " \u00B7 " + chosen + " not connected";
}

}  // namespace quedra
