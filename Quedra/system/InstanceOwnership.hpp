// The per-user instance lock: an exclusive advisory lock (flock) on
// "$XDG_DATA_HOME/Quedra/instance.lock", held for as long as the owning object
// lives. The file is created empty (0600) and never written, truncated or deleted.
// Claimed once, on the main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace quedra {

class InstanceOwnership {
 public:
  struct Acquired {
    std::shared_ptr<InstanceOwnership> ownership;
  };
  struct AlreadyRunning {};
  struct Failed {
    std::string message;  // shown to the user unchanged
  };
  using Acquisition = std::variant<Acquired, AlreadyRunning, Failed>;

  // The data folder ($XDG_DATA_HOME), "Quedra", "instance.lock".
  static std::filesystem::path defaultLockURL();

  // Claims the lock on `file` without waiting, creating its folder and the file as needed.
  static Acquisition acquire(const std::filesystem::path& file);

  // Unlocks and closes the descriptor.
  ~InstanceOwnership();
  InstanceOwnership(const InstanceOwnership&) = delete;
  InstanceOwnership& operator=(const InstanceOwnership&) = delete;

  int descriptor() const { return descriptor_; }

 private:
  explicit InstanceOwnership(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace quedra
