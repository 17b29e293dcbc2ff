/*
 * Turns the last reported path state into an online or offline answer.
 */
#include "Tallow/hub/NetworkStateActor.hpp"

#include <cstdlib>
#include <string_view>

namespace tallow {

bool NetworkStateActor::shouldUseOfflineMode() const {
  const char* disabled = std::getenv("CI_DISABLE_NETWORK_MONITOR");
  // The override wins before the stored flag is read; another value, such as "true", has no
  // effect.
  if (disabled && std::string_view(disabled) == "1") return false;
  platform::MutexLock lock(mutex_);
  return !isConnected_;
}

void NetworkStateActor::update(bool connected, bool expensive, bool constrained) {
  platform::MutexLock lock(mutex_);
  isConnected_ = connected;
  isExpensive_ = expensive;
  isConstrained_ = constrained;
}

}  // namespace tallow
