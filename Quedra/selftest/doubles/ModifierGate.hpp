// Parks delivery's wait for released modifier keys until the check answers it, so that a
// check can act (cancel, start a dictation) while a delivery waits. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace quedra::selftest {

class ModifierGate {
 public:
  // The checker to put in DeliveryDependencies::modifiersChecker; it keeps `gate` alive.
  static std::function<void(std::function<void(bool)>)> checker(std::shared_ptr<ModifierGate> gate) {
    return [gate](std::function<void(bool)> answer) {
      ++gate->waits;
      gate->parked = std::move(answer);
    };
  }

  bool isParked() const { return static_cast<bool>(parked); }

  // Answers the parked wait once: true lets the paste go ahead. False when none waits.
  bool resume(bool released) {
    if (!isParked()) return false;
    auto answer = std::move(parked);
    parked = nullptr;
    answer(released);
    return true;
  }

  std::function<void(bool)> parked;
  int waits = 0;
};

}  // namespace quedra::selftest
