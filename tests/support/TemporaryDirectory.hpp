// A fresh folder under the temporary directory, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Mode bits (e.g. 0600) of a file or folder.
unsigned permissionsOf(const std::filesystem::path& path);

// Writes `contents` to `path`, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
std::string readFile(const std::filesystem::path& path);

// The names in `folder`, sorted; none when it cannot be read.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

}  // namespace testing_support
