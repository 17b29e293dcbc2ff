#include "platform/core/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/core/Mutex.hpp"

namespace platform {
namespace {

// The lowest level the default sink prints; nullopt prints nothing.
std::optional<LogLevel> thresholdFromEnvironment() {
  const char* value = std::getenv("QUEDRA_LOG_LEVEL");
  const std::string_view name = value ? value : "default";
  if (name == "none") return std::nullopt;
  for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error,
                         LogLevel::fault}) {
    if (name == logLevelName(level)) return level;
  }
  return LogLevel::notice;
}

void writeToStandardError(const LogRecord& record) {
  static const std::optional<LogLevel> threshold = thresholdFromEnvironment();
  if (!threshold || record.level < *threshold) return;
  std::fprintf(stderr, "[%s:%s] %s: %s\n", record.subsystem.c_str(), record.category.c_str(),
               std::string(logLevelName(record.level)).c_str(), record.message.c_str());
}

struct SinkHolder {
  Mutex mutex;
  std::shared_ptr<const LogSink> sink QUEDRA_GUARDED_BY(mutex);
};

SinkHolder& holder() {
  static SinkHolder instance;
  return instance;
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "default";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "default";
}

LogSink setLogSink(LogSink sink) {
  auto replacement = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  MutexLock lock(holder().mutex);
  auto previous = std::exchange(holder().sink, std::move(replacement));
  return previous ? *previous : LogSink{};
}

void writeLog(const LogRecord& record) {
  std::shared_ptr<const LogSink> sink;
  {
    MutexLock lock(holder().mutex);
    sink = holder().sink;
  }
  if (sink) {
    (*sink)(record);
  } else {
    writeToStandardError(record);
  }
}

void Logger::log(LogLevel level, std::string message) const {
  writeLog(LogRecord{subsystem_, category_, level, std::move(message)});
}

}  // namespace platform
