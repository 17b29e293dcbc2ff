#include "Rivulet/asr/longaudio/detail/WindowPace.hpp"

#include <algorithm>

namespace rivulet::detail {

std::uint64_t WindowPace::started(Clock::time_point at, int threads) {
  const std::uint64_t ticket = next_++;
  inProgress_[ticket] = {at, std::max(threads, 1)};
  return ticket;
}

void WindowPace::decoded(std::uint64_t ticket, Clock::time_point at) {
  const auto window = inProgress_.find(ticket);
  if (window == inProgress_.end()) return;
  lastTime_[window->second.threads] = at - window->second.start;
  inProgress_.erase(window);
}

void WindowPace::dropped(std::uint64_t ticket) { inProgress_.erase(ticket); }

bool WindowPace::worthWaitingFor(Clock::time_point now, int runThreads) const {
  return std::all_of(inProgress_.begin(), inProgress_.end(), [&](const auto& entry) {
    const InProgress& window = entry.second;
    if (window.threads > 1 || runThreads <= window.threads) return true;
    const auto last = lastTime_.find(window.threads);
    if (last == lastTime_.end()) return true;
    const Clock::duration left = last->second - (now - window.start);
    const Clock::duration afresh = last->second * window.threads / runThreads;
    return left <= afresh;
  });
}

}  // namespace rivulet::detail
