#include "tests/Quedra/support/TestOutputFolder.hpp"

#include <cstdlib>

namespace quedra::testing {

std::filesystem::path testBinaryDirectory() {
  if (const char* folder = std::getenv("QUEDRA_TEST_BINARY_DIR")) return folder;
  // Run by hand: the build folder is the nearest one above this test binary that CMake
  // configured.
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  for (std::filesystem::path folder = binary.parent_path(); !error && folder != folder.root_path();
       folder = folder.parent_path()) {
    if (std::filesystem::exists(folder / "CMakeCache.txt", error)) return folder;
  }
  return std::filesystem::current_path();
}

QString pageRenderFolder() {
  const std::filesystem::path folder = testBinaryDirectory() / "page-renders";
  std::filesystem::create_directories(folder);
  return QString::fromStdString(folder.string());
}

}  // namespace quedra::testing
