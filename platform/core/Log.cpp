/*
 * Passes a record from Logger::log through writeLog to the installed sink or, when none is
 * installed, to standard error and syslog. The sink sits in one mutex-guarded holder shared by the
 * whole process, where a null pointer means the default route. The environment threshold and the
 * syslog connection are set up once, on first need, and kept for the rest of the run.
 */
#include "platform/core/Log.hpp"

#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/core/Mutex.hpp"

namespace platform {
namespace {

// The lowest level shown on standard error; nullopt (unset or unknown) shows nothing.
std::optional<LogLevel> standardErrorThreshold() {
  const char* value = std::getenv("QUEDRA_LOG_LEVEL");
  if (!value) return std::nullopt;
  for (LogLevel level :
       {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault}) {
    // Compared by text, so "default" selects notice, while "notice" itself matches no name and
    // shows nothing.
    if (value == logLevelName(level)) return level;
  }
  return std::nullopt;
}

int syslogPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return LOG_DEBUG;
    case LogLevel::info:
      return LOG_INFO;
    case LogLevel::notice:
      return LOG_NOTICE;
    case LogLevel::error:
      return LOG_ERR;
    case LogLevel::fault:
      return LOG_CRIT;
  }
  return LOG_NOTICE;
}

void writeToSystemLog(const LogRecord& record) {
  static const std::optional<LogLevel> threshold = standardErrorThreshold();
  if (threshold && record.level >= *threshold) {
    std::fprintf(stderr, "[%s:%s] %s: %s\n", record.subsystem.c_str(), record.category.c_str(),
                 std::string(logLevelName(record.level)).c_str(), record.message.c_str());
  }
  // Like the desktop's unified log, debug and info records are not kept by default.
  if (record.level < LogLevel::notice) return;
  // A static initialiser runs once even when several threads log at the same time; openlog may
  // keep the pointer to its name, so the name must be a literal or live as long.
  static const bool opened = [] {
    ::openlog("quedra", LOG_PID | LOG_NDELAY, LOG_USER);
    return true;
  }();
  (void)opened;
  ::syslog(syslogPriority(record.level), "[%s:%s] %s", record.subsystem.c_str(), record.category.c_str(),
           record.message.c_str());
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
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "default";
    case LogLevel::error:
      return "error";
    case LogLevel::fault:
      return "fault";
  }
  return "default";
}

LogSink setLogSink(LogSink sink) {
  // An empty function becomes null, the default route; the empty result returned for a null
  // previous sink can therefore be passed back to restore it.
  auto replacement = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  MutexLock lock(holder().mutex);
  auto previous = std::exchange(holder().sink, std::move(replacement));
  return previous ? *previous : LogSink{};
}

void writeLog(const LogRecord& record) {
  std::shared_ptr<const LogSink> sink;
  {
    // The copied pointer keeps the sink alive if another thread replaces it during the call, and
    // releasing the lock first lets a sink log or call setLogSink without deadlock.
    MutexLock lock(holder().mutex);
    sink = holder().sink;
  }
  if (sink) {
    (*sink)(record);
  } else {
    writeToSystemLog(record);
  }
}

void Logger::log(LogLevel level, std::string message) const {
  writeLog(LogRecord{subsystem_, category_, level, std::move(message)});
}

}  // namespace platform
