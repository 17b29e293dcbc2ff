// The check on server paths: an accepted path never leaves the folder it is joined to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.hpp"
#include "platform/net/RelativePath.hpp"

// Tests each path the checker accepts with a scan of its own, whole-path rules first, then
// component by component; a refused path ends the run at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quedra::fuzz::require;
  const std::string_view path = quedra::fuzz::bytes(data, size);
  if (!platform::isSafeRelativePath(path)) return 0;
  require(!path.empty() && path.front() != '/', "an accepted path is relative");
  require(path.find('\0') == std::string_view::npos && path.find('\\') == std::string_view::npos,
          "an accepted path holds no NUL or backslash");
  std::size_t start = 0;
  // The bound includes size() so that a trailing slash is caught: for "a/" start reaches 2, the
  // size, and the empty last component fails the check.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    require(!component.empty() && component != "." && component != "..",
            "every component of an accepted path names an entry below it");
    start = end + 1;
  }
  return 0;
}
