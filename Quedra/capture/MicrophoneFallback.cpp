/*
 * Words the two notes about a missing microphone; when the fallback's name is unknown, both put
 * "the system default" in its place.
 */
#include "Quedra/capture/MicrophoneFallback.hpp"

namespace quedra {
namespace {

constexpr const char* kUnknownFallback = "the system default";

}  // namespace

std::string MicrophoneFallback::message() const {
  return chosen + " is not connected. Using " + fallback.value_or(kUnknownFallback) + ".";
}

std::string MicrophoneFallback::overlayStatus() const {
  return "Using " + fallback.value_or(kUnknownFallback) + " \u00B7 " + chosen + " not connected";
}

}  // namespace quedra
