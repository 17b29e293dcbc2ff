// Where the application finds its converter: the build tree's executable runs the source
// tree's script, an installed one the launcher installed beside it. At its start the
// application removes what killed conversions left in the folders sets are converted into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Quedra/system/ModelConverter.hpp"
#include "tests/Quedra/support/TestOutputFolder.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

TEST(ModelConverterTest, TheBuildTreesExecutableRunsTheSourceTreesScript) {
  const fs::path converter = ModelConverter::locate(testing::testBinaryDirectory() / "quedra");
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
  for (const fs::path& root : {prefix.path(), testing::testBinaryDirectory() / "installed"})
    EXPECT_EQ(ModelConverter::locate(root / "bin" / "quedra"), root / "libexec" / "quedra" / "convert-model");
}

TEST(ModelConverterTest, RemovesStaleStagingFromBothModelsFolders) {
  const testing_support::TemporaryDirectory data;
  testing_support::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", data.path().string());
  const fs::path parakeet = data.path() / "Rivulet" / "Models";
  const fs::path whisper = data.path() / "Quedra" / "models" / "kestrelinc" / "susurra-coreml";
  // pid 0 names no converter process; this test's own pid is a running one.
  const std::string running = ".parakeet-tdt-0.6b-v3.partial-" + std::to_string(::getpid()) + "-abcdefgh";
  for (const fs::path& folder : {parakeet, whisper}) {
    fs::create_directories(folder / ".some-set.partial-0-abcdefgh" / "Encoder.mlmodelc");
    std::ofstream(folder / ".model_weights.ckpt.partial-0-abcdefgh") << "weights";
    fs::create_directories(folder / running);
  }
  ModelConverter::removeStaleStaging();
  for (const fs::path& folder : {parakeet, whisper}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(fs::exists(folder / ".some-set.partial-0-abcdefgh"));
    EXPECT_FALSE(fs::exists(folder / ".model_weights.ckpt.partial-0-abcdefgh"));
    EXPECT_TRUE(fs::exists(folder / running));
  }
}

}  // namespace
}  // namespace quedra
