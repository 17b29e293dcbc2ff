// The process-wide log in place of the desktop's unified log.
//
// Every record carries a subsystem ("local.quedra.app"), a category ("history") and a
// level. Records go to one replaceable sink. The default sink hands records at the
// default level and above to the system log (syslog, which the journal collects), and
// also writes them to standard error when QUEDRA_LOG_LEVEL names the lowest level to show
// there (debug, info, default, error or fault). Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The unified log's levels; `notice` is the log's "default" level.
enum class LogLevel { debug, info, notice, error, fault };

// "debug", "info", "default", "error", "fault".
std::string_view logLevelName(LogLevel level);

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::notice;
  std::string message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink and returns the previous one. An empty function restores the default.
// The sink is called outside any lock, possibly from several threads at once.
LogSink setLogSink(LogSink sink);

// Hands one record to the current sink.
void writeLog(const LogRecord& record);

// A subsystem and category pair; cheap to copy.
class Logger {
 public:
  Logger(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  void log(LogLevel level, std::string message) const;
  void debug(std::string message) const { log(LogLevel::debug, std::move(message)); }
  void info(std::string message) const { log(LogLevel::info, std::move(message)); }
  void notice(std::string message) const { log(LogLevel::notice, std::move(message)); }
  void error(std::string message) const { log(LogLevel::error, std::move(message)); }
  void fault(std::string message) const { log(LogLevel::fault, std::move(message)); }

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace platform
