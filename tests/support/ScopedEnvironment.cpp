/*
 * Saves each variable's value before changing it and writes the saved values back on destruction;
 * nullopt stands for a variable that was absent.
 */
#include "tests/support/ScopedEnvironment.hpp"

#include <cstdlib>

namespace testing_support {
namespace {
void setVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnvironment::~ScopedEnvironment() {
  // Newest first, so a name set twice, from a to b to c, goes back to b and then a.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) setVariable(it->first, it->second);
}

ScopedEnvironment& ScopedEnvironment::set(const std::string& name, std::optional<std::string> value) {
  const char* previous = std::getenv(name.c_str());
  saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
  setVariable(name, value);
  return *this;
}

}  // namespace testing_support
