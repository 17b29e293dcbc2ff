/*
 * Prints at most the view's length, since it may lack a terminator, then aborts.
 */
#include "Tallow/core/FatalError.hpp"

#include <cstdio>
#include <cstdlib>

namespace tallow {

void fatalError(std::string_view message) {
  std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tallow
