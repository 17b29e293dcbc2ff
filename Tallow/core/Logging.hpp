// The one levelled logger of the Whisper support package: filters by a process-wide level
// (starting at none), joins the items of a message into one line and hands it to a
// callback when one is installed, else to the platform log (subsystem "com.kestrel.tallow",
// category "Kestrel"). Also the resident-memory figure and the timing line of the Whisper
// reports. Thread-safe: level and callback share one mutex, read together in one critical
// section; the callback runs outside it on the logging thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/Mutex.hpp"

namespace tallow {

class Logging {
 public:
  enum class LogLevel { debug = 1, info = 2, error = 3, none = 4 };
  // The OS log types a message may carry.
  enum class LogType { debug, info, defaultType, error, fault };
  using Callback = std::function<void(const std::string&)>;

  // 1 to 4; anything else gives nothing.
  static std::optional<LogLevel> levelFromRaw(int raw);

  static Logging& shared();

  LogLevel logLevel() const;
  void setLogLevel(LogLevel level);
  Callback loggingCallback() const;
  void setLoggingCallback(Callback callback);
  bool isLoggingEnabled() const;
  bool isLoggingEnabled(LogLevel level) const;

  // Items are already described by the caller; `build` runs only when the message passes.
  void log(const std::function<std::string()>& build, LogType type);

  template <typename... Items>
  static void debug(const Items&... items) {
    shared().log([&] { return join(items...); }, LogType::debug);
  }
  template <typename... Items>
  static void info(const Items&... items) {
    shared().log([&] { return join(items...); }, LogType::info);
  }
  template <typename... Items>
  static void error(const Items&... items) {
    shared().log([&] { return join(items...); }, LogType::error);
  }

  static void updateLogLevel(LogLevel level) { shared().setLogLevel(level); }
  static void updateCallback(Callback callback) { shared().setLoggingCallback(std::move(callback)); }

  // Resident memory in whole MiB, rounded down; 0 when it cannot be read.
  static std::uint64_t getMemoryUsage();
  // The memory line for a resident size in bytes: "<message> - Memory usage: <MiB> MB".
  static std::string memoryLine(const std::string& message, std::uint64_t residentBytes);
  static void logCurrentMemoryUsage(const std::string& message);
  static std::string formatTimeWithPercentage(double time, double runs, double fullPipelineDuration);

  // Joins the items' text forms with `separator`, then appends `terminator`.
  template <typename... Items>
  static std::string joinWith(const std::string& separator, const std::optional<std::string>& terminator,
                              const Items&... items) {
    std::ostringstream out;
    out << std::boolalpha;
    bool first = true;
    ((out << (first ? "" : separator) << items, first = false), ...);
    if (terminator) out << *terminator;
    return out.str();
  }

 private:
  Logging() = default;

  template <typename... Items>
  static std::string join(const Items&... items) {
    return joinWith(" ", std::nullopt, items...);
  }

  mutable platform::Mutex mutex_;
  LogLevel logLevel_ QUEDRA_GUARDED_BY(mutex_) = LogLevel::none;
  Callback callback_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace tallow
