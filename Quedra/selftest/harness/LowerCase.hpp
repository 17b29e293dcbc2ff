// A text with its ASCII letters in lower case, for the checks that a message or a file
// does not say a word in any case.
#pragma once

#include <string>

namespace quedra::selftest {

std::string lowerCase(std::string text);

}  // namespace quedra::selftest
