/*
 * Turns a failed condition into a thrown SelfTestFailure and builds the ending of its message that
 * shows the observed value.
 */
#include "Quedra/selftest/harness/SelfTestFailure.hpp"

namespace quedra::selftest {

void expect(bool condition, const std::string& message) {
  if (!condition) throw SelfTestFailure(message);
}

std::string got(const std::optional<std::string>& text) {
  return text ? ", got '" + *text + "'" : std::string(", got none");
}

std::string got(long long value) { return ", got " + std::to_string(value); }

}  // namespace quedra::selftest
