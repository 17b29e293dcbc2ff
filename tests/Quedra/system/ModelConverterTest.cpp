// Where the application finds its converter: the build tree's executable runs the source
// tree's script, an installed one the launcher installed beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Quedra/system/ModelConverter.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

TEST(ModelConverterTest, TheBuildTreesExecutableRunsTheSourceTreesScript) {
  const char* binaryDirectory = std::getenv("QUEDRA_TEST_BINARY_DIR");
  ASSERT_NE(binaryDirectory, nullptr);
  const fs::path converter = ModelConverter::locate(fs::path(binaryDirectory) / "quedra");
  EXPECT_EQ(converter.filename(), "convert-model.sh");
  EXPECT_EQ(converter.parent_path().filename(), "scripts");
  EXPECT_TRUE(fs::is_regular_file(converter.parent_path().parent_path() / "tools" / "model_convert" /
                                  "contract.json"))
      << converter;
}

TEST(ModelConverterTest, AnInstalledExecutableRunsTheConverterInstalledBesideIt) {
  const testing_support::TemporaryDirectory prefix;
  // Also a prefix inside the build tree: only the build tree's own executable is a
  // development build.
  const char* binaryDirectory = std::getenv("QUEDRA_TEST_BINARY_DIR");
  ASSERT_NE(binaryDirectory, nullptr);
  for (const fs::path& root : {prefix.path(), fs::path(binaryDirectory) / "installed"})
    EXPECT_EQ(ModelConverter::locate(root / "bin" / "quedra"), root / "libexec" / "quedra" / "convert-model");
}

}  // namespace
}  // namespace quedra
