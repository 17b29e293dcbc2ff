// The sentence a status line shows for a caught error.
#pragma once

#include <exception>
#include <string>

namespace quedra {

// The error's message (what()); a fixed sentence for anything that is not a
// std::exception. Never throws.
std::string errorText(const std::exception_ptr& error);

}  // namespace quedra
