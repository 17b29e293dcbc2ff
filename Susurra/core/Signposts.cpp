/*
 * Numbers intervals across the process and times them on the steady clock. beginSignpost records
 * the start, and endSignpost marks the interval ended and logs its length at debug level.
 */
#include "Susurra/core/Signposts.hpp"

#include "Tallow/core/Logging.hpp"

namespace susurra {

using tallow::Logging;

std::uint64_t Signposter::makeSignpostID() const {
  // Relaxed order is enough: the numbers must differ, but they order no other memory.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace signposts {

const Signposter& audioEncoding() {
  static const Signposter signposter("AudioEncoding");
  return signposter;
}

const Signposter& featureExtractor() {
  static const Signposter signposter("FeatureExtractor");
  return signposter;
}

const Signposter& transcribeTask() {
  static const Signposter signposter("TranscribeTask");
  return signposter;
}

SignpostInterval beginSignpost(std::string_view name, const Signposter& signposter) {
  // The interval keeps only a view of the name, so the characters must outlive it.
  return SignpostInterval{name, signposter.makeSignpostID(), std::chrono::steady_clock::now(), false};
}

void endSignpost(std::string_view name, SignpostInterval& interval, const Signposter& signposter) {
  if (interval.ended) {
    if (!Logging::shared().isLoggingEnabled(Logging::LogLevel::debug)) return;
    Logging::debug(signposter.category() + ":", name, interval.id, "[Error] Interval already ended");
    return;
  }
  // Set before the log level is tested, so a second end is recognised even if the first wrote
  // nothing.
  interval.ended = true;
  // The stages end intervals on every call: with debug lines off, build nothing.
  if (!Logging::shared().isLoggingEnabled(Logging::LogLevel::debug)) return;
  const std::chrono::duration<double, std::milli> length = std::chrono::steady_clock::now() - interval.start;
  Logging::debug(signposter.category() + ":", name, interval.id, "ended after", length.count(), "ms");
}

}  // namespace signposts
}  // namespace susurra
