#include "tests/Quedra/support/TestOutputFolder.hpp"

#include <cstdlib>

namespace quedra::testing {

std::filesystem::path testBinaryDirectory() {
  const char* folder = std::getenv("QUEDRA_TEST_BINARY_DIR");
  return folder ? std::filesystem::path(folder) : std::filesystem::path(QUEDRA_TEST_BUILD_DIR);
}

QString pageRenderFolder() {
  const std::filesystem::path folder = testBinaryDirectory() / "page-renders";
  std::filesystem::create_directories(folder);
  return QString::fromStdString(folder.string());
}

}  // namespace quedra::testing
