/*
 * Makes a uniquely named folder for a test and deletes its tree on destruction, with helpers to
 * write, read and list files and check their modes. Setup and file helpers throw on failure, while
 * removal and listing take error codes instead.
 */
#include "tests/support/TemporaryDirectory.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testing_support {

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp, so the path stays absolute if the
  // working directory changes.
  std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/quedra-test-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // The iterator enters a folder on the next increment, so the access added here is in force by
    // then.
    if (it->is_directory(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  // The walk visits only what lies below path_, so the top folder needs its own call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               error);
  std::filesystem::remove_all(path_, error);
}

unsigned permissionsOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("stat failed: " + path.string());
  // Drops the file type bits: 0100600 becomes 0600.
  return status.st_mode & 07777;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream buffer;
  // An empty file sets failbit on buffer, yet str() still returns an empty string.
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> entryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
