// Collects every log record written while it lives (and keeps them off standard error).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Log.hpp"

namespace testing_support {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<platform::LogRecord> records() const;
  // Messages of the records with this category, in order.
  std::vector<std::string> messages(const std::string& category) const;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::LogRecord> records_;
  platform::LogSink previous_;
};

}  // namespace testing_support
