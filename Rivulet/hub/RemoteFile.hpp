// One file of a hub repository listing.
#pragma once

#include <cstdint>
#include <string>

namespace rivulet {

struct RemoteFile {
  // From the repository root, "/" between components, no leading "/".
  std::string path;
  // In bytes; -1 when the listing gives no integer size.
  std::int64_t size = -1;
  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

}  // namespace rivulet
