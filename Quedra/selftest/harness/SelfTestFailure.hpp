// A failed expectation of the self-test: an English sentence saying what was expected,
// ending ", got " and the observed value where that helps.
#pragma once

#include <optional>
#include <string>

#include "Quedra/core/Error.hpp"

namespace quedra::selftest {

class SelfTestFailure : public Error {
 public:
  using Error::Error;
};

// Throws SelfTestFailure with `message` unless `condition` holds.
void expect(bool condition, const std::string& message);

// ", got 'text'", or ", got none" without a text.
std::string got(const std::optional<std::string>& text);
std::string got(long long value);

}  // namespace quedra::selftest
