// The speech package's logger: a subsystem and category pair with six levels.
//
// Every message goes to the process log (platform/core Log) at the mapped level, which
// shows it on standard error only when QUEDRA_LOG_LEVEL asks for that level. A plain value,
// usable from any thread; the process-wide default subsystem is synchronized.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Log.hpp"

namespace rivulet {

class AppLogger {
 public:
  enum class Level : int { debug = 0, info = 1, notice = 2, warning = 3, error = 4, fault = 5 };

  // The level with this raw value; nullopt outside 0 to 5.
  static std::optional<Level> levelFromRawValue(int rawValue);
  // "DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FAULT".
  static std::string_view levelWord(Level level);

  // The subsystem new loggers take, initially "com.rivuletlabs". A logger keeps the
  // subsystem it was built with.
  static std::string defaultSubsystem();
  static void setDefaultSubsystem(std::string subsystem);

  // The logger of `category` that the whole process shares, built with the default
  // subsystem on first use and kept for the process's life; callable from any thread.
  static const AppLogger& shared(std::string_view category);

  explicit AppLogger(std::string category);
  AppLogger(std::string subsystem, std::string category);

  const std::string& subsystem() const { return logger_.subsystem(); }
  const std::string& category() const { return logger_.category(); }

  void debug(std::string_view message) const { log(Level::debug, message); }
  void info(std::string_view message) const { log(Level::info, message); }
  void notice(std::string_view message) const { log(Level::notice, message); }
  void warning(std::string_view message) const { log(Level::warning, message); }
  void error(std::string_view message) const { log(Level::error, message); }
  void fault(std::string_view message) const { log(Level::fault, message); }

 private:
  void log(Level level, std::string_view message) const;

  platform::Logger logger_;
};

}  // namespace rivulet
