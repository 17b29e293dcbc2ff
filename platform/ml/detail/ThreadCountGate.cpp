/*
 * Passes that overlap share one count under a mutex: the pass that finds the gate idle chooses it,
 * later ones copy it, and once the destructors have brought the running count back to zero the
 * next pass chooses anew.
 */
#include "platform/ml/detail/ThreadCountGate.hpp"

#include <algorithm>

namespace platform::detail {

int threadsForCall(int configured, int raise, int limit, int freeCores, int idleCores) {
  // With configured 4, raise 8, limit 0, freeCores 5 and idleCores 6, count is max(4, min(8, 6)) =
  // 6 and the result min(6, 5) = 5.
  const int count = std::max(configured, std::min(raise, idleCores));
  const int wanted = limit > 0 ? std::min(count, limit) : count;
  return std::max(1, std::min(wanted, freeCores));
}

ThreadCountGate& ThreadCountGate::shared() {
  static ThreadCountGate instance;
  return instance;
}

ThreadCountGate::Pass::Pass(ThreadCountGate& gate, const std::function<int()>& choose, int limit)
    : gate_(limit == 1 ? nullptr : &gate), threads_(1) {
  if (!gate_) return;
  const std::lock_guard lock(gate.mutex_);
  if (gate.running_ == 0) gate.threads_ = choose();
  ++gate.running_;
  threads_ = gate.threads_;
}

ThreadCountGate::Pass::~Pass() {
  if (!gate_) return;
  const std::lock_guard lock(gate_->mutex_);
  --gate_->running_;
}

}  // namespace platform::detail
