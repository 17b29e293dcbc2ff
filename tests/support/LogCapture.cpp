/*
 * Puts a collecting sink in place of the current one and hands the old one back on destruction, so
 * nested captures must end in reverse order.
 */
#include "tests/support/LogCapture.hpp"

namespace testing_support {

LogCapture::LogCapture() {
  previous_ = platform::setLogSink([this](const platform::LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  });
}

LogCapture::~LogCapture() { platform::setLogSink(std::move(previous_)); }

// Returns a copy made under the lock, so later log records cannot disturb the caller's list.
std::vector<platform::LogRecord> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> LogCapture::messages(const std::string& category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& record : records_) {
    if (record.category == category) out.push_back(record.message);
  }
  return out;
}

}  // namespace testing_support
