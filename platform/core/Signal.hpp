// A list of observers told of a change. Thread-compatible: connect, disconnect and emit
// from one thread (the main thread for the application's observable objects).
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace platform {

template <typename... Args>
class Signal {
 public:
  using Slot = std::function<void(const Args&...)>;

  // Returns an id for `disconnect`.
  int connect(Slot slot) {
    slots_.emplace_back(++lastId_, std::move(slot));
    return lastId_;
  }

  void disconnect(int id) {
    std::erase_if(slots_, [id](const auto& entry) { return entry.first == id; });
  }

  // Calls every observer in connection order; observers may disconnect while being called.
  void emit(const Args&... args) const {
    const auto snapshot = slots_;
    for (const auto& [id, slot] : snapshot) slot(args...);
  }

 private:
  std::vector<std::pair<int, Slot>> slots_;
  int lastId_ = 0;
};

}  // namespace platform
