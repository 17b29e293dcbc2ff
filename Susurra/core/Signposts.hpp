// Timed intervals of the Whisper stages ("EncodeAudio", "ExtractAudioFeatures",
// "TranscribeAudio", "Decode"), one category per timed component. There is no system trace
// facility to hand them to, so an interval that ends writes one debug line through the
// package log with its category, name, number and length; with debug lines off the helpers
// do nothing but keep the names and the nesting.
//
// The categories are made once, race-free, and safe to use from any thread; an interval
// belongs to the thread that began it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace susurra {

class Signposter {
 public:
  explicit Signposter(std::string category) : category_(std::move(category)) {}
  const std::string& category() const { return category_; }
  // A new interval number, unique within the process.
  std::uint64_t makeSignpostID() const;

 private:
  std::string category_;
};

// What beginSignpost returns and endSignpost closes.
struct SignpostInterval {
  std::string_view name;
  std::uint64_t id = 0;
  std::chrono::steady_clock::time_point start;
  bool ended = false;
};

namespace signposts {

// The three timed components, each with its own signposter.
const Signposter& audioEncoding();
const Signposter& featureExtractor();
const Signposter& transcribeTask();

SignpostInterval beginSignpost(std::string_view name, const Signposter& signposter);
// Ends the interval; a second end is reported as "[Error] Interval already ended".
void endSignpost(std::string_view name, SignpostInterval& interval, const Signposter& signposter);

// Begins at construction and ends at destruction, also when an error leaves the scope.
class ScopedInterval {
 public:
  ScopedInterval(std::string_view name, const Signposter& signposter)
      : signposter_(signposter), interval_(beginSignpost(name, signposter)) {}
  ~ScopedInterval() {
    if (!interval_.ended) endSignpost(interval_.name, interval_, signposter_);
  }
  ScopedInterval(const ScopedInterval&) = delete;
  ScopedInterval& operator=(const ScopedInterval&) = delete;

 private:
  const Signposter& signposter_;
  SignpostInterval interval_;
};

}  // namespace signposts
}  // namespace susurra
