// One file of a hub repository listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rivulet {

struct RemoteFile {
  // From the repository root, "/" between components, no leading "/".
  std::string path;
  // In bytes; -1 when the listing gives no integer size.
  std::int64_t size = -1;
  // The SHA-256 of the content (64 lowercase hexadecimal digits) the listing gives for a
  // stored file; none for the others.
  std::optional<std::string> sha256 = std::nullopt;
  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

}  // namespace rivulet
