/*
 * Passes each message to the platform logger at a mapped level and keeps two pieces of
 * process-wide state, the default subsystem and the shared loggers. Each has its own mutex and
 * lives in a function-local static, built on first use, so static initializers elsewhere can log
 * too. A logger copies the default subsystem when it is built, so the default must be set before
 * the first request for a shared category that should carry it.
 */
#include "Rivulet/core/AppLogger.hpp"

#include <functional>
#include <map>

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

// std::map keeps each logger where it is while others are added.
struct SharedLoggers {
  platform::Mutex mutex;
  std::map<std::string, AppLogger, std::less<>> byCategory QUEDRA_GUARDED_BY(mutex);
};

SharedLoggers& sharedLoggers() {
  static SharedLoggers loggers;
  return loggers;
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
  // Reached only by a value that is none of the enumerators.
  return platform::LogLevel::notice;
}

}  // namespace

std::optional<AppLogger::Level> AppLogger::levelFromRawValue(int rawValue) {
  // The bounds must follow the enumerators, because the cast itself checks nothing.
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
  // The copy is made while the lock is held, so a concurrent change cannot disturb it.
  return holder.value;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
  DefaultSubsystem& holder = defaultSubsystemHolder();
  platform::MutexLock lock(holder.mutex);
  holder.value = std::move(subsystem);
}

const AppLogger& AppLogger::shared(std::string_view category) {
  SharedLoggers& loggers = sharedLoggers();
  platform::MutexLock lock(loggers.mutex);
  // The transparent comparator lets the lookup use the view directly; a string is built only for a
  // new category. Building that logger takes the default subsystem's mutex while this one is held,
  // so code holding that mutex must not call `shared`.
  auto found = loggers.byCategory.find(category);
  if (found == loggers.byCategory.end())
    found = loggers.byCategory.emplace(std::string(category), AppLogger(std::string(category))).first;
  // The reference stays good after the lock is released, since entries are never erased or
  // replaced.
  return found->second;
}

AppLogger::AppLogger(std::string category) : AppLogger(defaultSubsystem(), std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : logger_(std::move(subsystem), std::move(category)) {}

void AppLogger::log(Level level, std::string_view message) const {
  // Standard error shows records only when QUEDRA_LOG_LEVEL asks for them (platform/core Log).
  logger_.log(processLogLevel(level), std::string(message));
}

}  // namespace rivulet
