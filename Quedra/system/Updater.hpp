// The controller's optional software-update service. Main thread only.
#pragma once

#include <optional>
#include <string>

namespace quedra {

class Updater {
 public:
  virtual ~Updater() = default;
  // The version of an update that a scheduled check found and is offering; nullopt otherwise.
  virtual std::optional<std::string> pendingUpdateVersion() const = 0;
  // Starts a check the user asked for.
  virtual void checkForUpdates() = 0;
};

}  // namespace quedra
