/*
 * Lower-cases byte by byte; taking unsigned char keeps std::tolower defined for bytes above 127.
 */
#include "Quedra/selftest/harness/LowerCase.hpp"

#include <algorithm>
#include <cctype>

namespace quedra::selftest {

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace quedra::selftest
