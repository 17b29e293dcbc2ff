// What the hub says of one file (commit, normalized entity tag, where its bytes are served
// from, size) and what a cache metadata file records. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tallow {

struct FileMetadata {
  std::optional<std::string> commitHash;
  std::optional<std::string> etag;
  std::string location;
  std::optional<std::int64_t> size;
};

struct LocalDownloadFileMetadata {
  std::string commitHash;
  std::string etag;
  std::string filename;
  double timestamp = 0;  // seconds since 1970
};

}  // namespace tallow
