// The text of a tensor library error as our errors carry it: without the library's request
// for reports ("(Could this error message be improved? ...)") and the lines it appends after
// it, which mean nothing to a user. Plain function.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

// `message` cut before that request, trailing white space removed; unchanged without it.
std::string libraryErrorText(std::string_view message);

}  // namespace platform::detail
