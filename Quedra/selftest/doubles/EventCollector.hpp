// Records the key events delivery would send, with the process they were meant for,
// instead of pressing them through XTest. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Quedra/delivery/DeliveryDependencies.hpp"

namespace quedra::selftest {

class EventCollector {
 public:
  struct PostedEvent {
    KeyboardEvent event;
    std::int32_t pid = 0;
  };

  // The poster to put in DeliveryDependencies::eventPoster; it keeps `collector` alive.
  static std::function<void(const KeyboardEvent&, std::int32_t)> poster(
      std::shared_ptr<EventCollector> collector) {
    return [collector](const KeyboardEvent& event, std::int32_t pid) {
      collector->events.push_back({event, pid});
    };
  }

  // Whether exactly the paste keys `keys` went to `pid`: key down, then key up, and
  // nothing else (no Return after them).
  bool holdsOnlyPaste(const PasteKeys& keys, std::int32_t pid) const {
    if (events.size() != 2) return false;
    const KeyboardEvent down{keys.keyCode, true, keys.flags}, up{keys.keyCode, false, keys.flags};
    return events[0].event == down && events[1].event == up && events[0].pid == pid && events[1].pid == pid;
  }

  std::vector<PostedEvent> events;
};

}  // namespace quedra::selftest
