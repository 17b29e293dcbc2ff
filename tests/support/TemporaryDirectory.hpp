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

// A folder `write` fills on the first call, kept until the run ends, for the model sets
// that tests build once and share: each call site's lambda is a type of its own, so each
// gets a folder of its own.
template <typename Write>
const std::filesystem::path& writtenOnce(Write write) {
  static const TemporaryDirectory folder;
  [[maybe_unused]] static const bool written = (write(folder.path()), true);
  return folder.path();
}

// Mode bits (e.g. 0600) of a file or folder.
unsigned permissionsOf(const std::filesystem::path& path);

// Writes `contents` to `path`, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
std::string readFile(const std::filesystem::path& path);

// The names in `folder`, sorted; none when it cannot be read.
std::vector<std::string> entryNames(const std::filesystem::path& folder);

}  // namespace testing_support
