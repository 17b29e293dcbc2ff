// The members of a zip file as its central directory lists them, each checked to lie inside
// the file, read without any zip library: a TorchScript archive is looked at here before the
// tensor library opens it. Plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::detail {

struct ZipMember {
  std::string name;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint64_t storedSize = 0;
  std::uint64_t size = 0;  // once inflated
  std::uint64_t dataOffset = 0;
};

class ZipDirectory {
 public:
  // Throws ModelError(loadFailed) saying in one line why `path` is not a zip file whose
  // members all lie inside it: no end record, a directory past the end, a member whose data
  // runs past the directory, a stored member whose two sizes differ, a deflated one claiming
  // more than deflate can expand to, or two members whose names differ only in case (the
  // tensor library looks names up without case).
  explicit ZipDirectory(const std::filesystem::path& path);

  const std::vector<ZipMember>& members() const { return members_; }
  // The member named `name` (compared without case, as the tensor library does), or null.
  const ZipMember* find(const std::string& name) const;
  // The bytes of a stored member. Throws ModelError(loadFailed) for a deflated one.
  std::string read(const ZipMember& member);

 private:
  std::filesystem::path path_;
  std::ifstream file_;
  std::vector<ZipMember> members_;
  std::unordered_map<std::string, std::size_t> byName_;  // lower-cased names
};

}  // namespace platform::detail
