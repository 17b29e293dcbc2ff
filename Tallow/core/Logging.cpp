/*
 * Filters messages by level and delivers each one that passes to a single sink, the callback or
 * the platform log. A message's type is mapped twice: to a level for the filter, and to a platform
 * level for the platform log alone. The level and callback are copied under the mutex, and the
 * text is built and delivered after its release, so a builder or callback may itself log or change
 * the settings.
 */
#include "Tallow/core/Logging.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/core/Log.hpp"

namespace tallow {
namespace {

Logging::LogLevel messageLevel(Logging::LogType type) {
  switch (type) {
    case Logging::LogType::debug:
      return Logging::LogLevel::debug;
    case Logging::LogType::error:
    case Logging::LogType::fault:
      return Logging::LogLevel::error;
    default:
      return Logging::LogLevel::info;
  }
}

platform::LogLevel platformLevel(Logging::LogType type) {
  switch (type) {
    case Logging::LogType::debug:
      return platform::LogLevel::debug;
    case Logging::LogType::info:
      return platform::LogLevel::info;
    case Logging::LogType::error:
      return platform::LogLevel::error;
    case Logging::LogType::fault:
      return platform::LogLevel::fault;
    default:
      return platform::LogLevel::notice;
  }
}

}  // namespace

std::optional<Logging::LogLevel> Logging::levelFromRaw(int raw) {
  if (raw < 1 || raw > 4) return std::nullopt;
  return static_cast<LogLevel>(raw);
}

Logging& Logging::shared() {
  // Never deleted, so code running during static destruction can still log.
  static Logging* instance = new Logging();
  return *instance;
}

Logging::LogLevel Logging::logLevel() const {
  platform::MutexLock lock(mutex_);
  return logLevel_;
}

void Logging::setLogLevel(LogLevel level) {
  platform::MutexLock lock(mutex_);
  logLevel_ = level;
}

Logging::Callback Logging::loggingCallback() const {
  platform::MutexLock lock(mutex_);
  return callback_;
}

void Logging::setLoggingCallback(Callback callback) {
  platform::MutexLock lock(mutex_);
  callback_ = std::move(callback);
}

bool Logging::isLoggingEnabled() const { return logLevel() != LogLevel::none; }

bool Logging::isLoggingEnabled(LogLevel level) const {
  const LogLevel current = logLevel();
  // With info (2) set, debug (1) fails and error (3) passes. Without the separate test, asking
  // about none while none is set would give true.
  return current != LogLevel::none && level >= current;
}

void Logging::log(const std::function<std::string()>& build, LogType type) {
  LogLevel current;
  Callback callback;
  {
    platform::MutexLock lock(mutex_);
    current = logLevel_;
    callback = callback_;
  }
  const LogLevel level = messageLevel(type);
  if (current == LogLevel::none || level < current) return;
  const std::string line = build();
  if (callback) {
    callback(line);
    return;
  }
  platform::writeLog({"com.kestrel.tallow", "Kestrel", platformLevel(type), line});
}

std::uint64_t Logging::getMemoryUsage() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  // The first two fields of statm are total and resident size, both in pages.
  if (!(statm >> pages >> resident)) return 0;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  // For example, 25600 resident pages of 4096 bytes are 104857600 bytes, giving 100.
  return (resident * static_cast<std::uint64_t>(pageSize)) >> 20;
}

std::string Logging::memoryLine(const std::string& message, std::uint64_t residentBytes) {
  return message + " - Memory usage: " + std::to_string(residentBytes >> 20) + " MB";
}

void Logging::logCurrentMemoryUsage(const std::string& message) {
  const std::uint64_t mib = getMemoryUsage();
  // The shift back to bytes cancels the one in memoryLine, so the figure is unchanged.
  shared().log([&] { return memoryLine(message, mib << 20); }, LogType::debug);
}

std::string Logging::formatTimeWithPercentage(double time, double runs, double fullPipelineDuration) {
  const double ms = time * 1000;
  const double perRun = runs > 0 ? ms / runs : 0;
  // The total is taken in milliseconds, though time is in seconds: time 0.5, 10 runs and a total
  // of 2000 give 500 ms, 50 ms/run and 25%.
  const double percent = ms / fullPipelineDuration * 100;
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), "%8.2f ms / %6.0f runs (%8.2f ms/run) %5.2f%%", ms, runs, perRun,
                percent);
  return buffer;
}

}  // namespace tallow
