#include "Rivulet/core/AppLogger.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/Mutex.hpp"

namespace rivulet {
namespace {

struct DefaultSubsystem {
  platform::Mutex mutex;
  std::string value QUEDRA_GUARDED_BY(mutex) = "com.rivuletlabs";
};

DefaultSubsystem& defaultSubsystemHolder() {
  static DefaultSubsystem holder;
  return holder;
}

platform::LogLevel processLogLevel(AppLogger::Level level) {
  switch (level) {
    case AppLogger::Level::debug:
      return platform::LogLevel::debug;
    case AppLogger::Level::info:
      return platform::LogLevel::info;
    case AppLogger::Level::notice:
      return platform::LogLevel::notice;
    case AppLogger::Level::warning:  // the log has no warning level of its own
    case AppLogger::Level::error:
      return platform::LogLevel::error;
    case AppLogger::Level::fault:
      return platform::LogLevel::fault;
  }
  return platform::LogLevel::notice;
}

// The local time of day as HH:mm:ss.SSS.
std::string timeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(milliseconds));
  return text;
}

void writeEchoLine(AppLogger::Level level, const std::string& category, std::string_view message) {
  std::string line;
  line.reserve(message.size() + category.size() + 40);
  line.append("[").append(timeOfDay()).append("] [").append(AppLogger::levelWord(level));
  line.append("] [Rivulet.").append(category).append("] ").append(message).append("\n");
  // One write, so concurrent lines never interleave within a line.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t result = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      std::printf("Failed to write to stderr: %s\n", std::strerror(result < 0 ? errno : EIO));
      std::fflush(stdout);
      return;
    }
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 5) return std::nullopt;
  return static_cast<Level>(rawValue);
}

std::string_view AppLogger::levelWord(Level level) {
  switch (level) {
    case Level::debug:
      return "DEBUG";
    case Level::info:
      return "INFO";
    case Level::notice:
      return "NOTICE";
    case Level::warning:
      return "WARN";
    case Level::error:
      return "ERROR";
    case Level::fault:
      return "FAULT";
  }
  return "NOTICE";
}

std::string AppLogger::defaultSubsystem() {
  DefaultSubsystem& holder = defaultSubsystemHolder();
  platform::MutexLock lock(holder.mutex);
  return holder.value;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
  DefaultSubsystem& holder = defaultSubsystemHolder();
  platform::MutexLock lock(holder.mutex);
  holder.value = std::move(subsystem);
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : logger_(std::move(subsystem), std::move(category)) {}

void AppLogger::log(Level level, std::string_view message) const {
  logger_.log(processLogLevel(level), std::string(message));
  if (level >= Level::warning) writeEchoLine(level, logger_.category(), message);
}

}  // namespace rivulet
