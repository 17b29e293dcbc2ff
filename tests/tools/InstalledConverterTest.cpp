// The installed application: `cmake --install` into a prefix of its own (the CTest fixture)
// gives an executable with its resources and converter, and that converter, found as the
// installed executable finds it, converts a checkpoint into a set the loaders accept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Quedra/system/ModelConverter.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;
namespace contract = platform::contract;

// An unset variable comes back as an empty path, because building a path from a null pointer is
// undefined; the caller tests for empty to tell that the fixture did not run.
fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

TEST(InstalledConverterTest, TheInstalledExecutableConvertsWithItsOwnConverter) {
  const fs::path prefix = QUEDRA_INSTALL_PREFIX;
  const fs::path checkpoint = fromEnvironment("QUEDRA_SYNTHETIC_CHECKPOINT");
  ASSERT_FALSE(checkpoint.empty()) << "the checkpoint fixture sets QUEDRA_SYNTHETIC_CHECKPOINT";
  const fs::path executable = prefix / "bin" / "quedra";
  // The mask keeps the owner's execute bit alone, so whatever other permissions the install gives
  // do not matter.
  EXPECT_EQ(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(fs::is_directory(prefix / "share" / "quedra" / "ReleaseNotes"));

  // The lookup starts from the installed executable's path, not from the running test's, and must
  // end inside the same prefix; otherwise the test stops here, since the conversion below would
  // prove nothing about the install.
  const fs::path converter = ModelConverter::locate(executable);
  ASSERT_EQ(converter, prefix / "libexec" / "quedra" / "convert-model");
  testing_support::ScopedEnvironment environment;
  // Neither variable may carry over from the caller's shell: PYTHONPATH, for one, adds module
  // folders to Python's search, which could hide a module the install lacks.
  environment.set("QUEDRA_CONVERTER", std::nullopt).set("PYTHONPATH", std::nullopt);
  // The run below is given no converter path, so this default has to be set before it.
  platform::ConverterProcess::setDefaultCommand(converter);

  const testing_support::TemporaryDirectory models;
  const auto run = platform::ConverterProcess::run(
      {checkpoint.string(), std::string(contract::converter::modelsDirOption), models.path().string(),
       std::string(contract::converter::versionOption), "v3",
       std::string(contract::converter::progressOption)},
      models.path(), {}, {});
  // A failed conversion ends the test with the converter's own message, instead of a list of
  // absent files.
  ASSERT_TRUE(run.succeeded()) << platform::ConverterProcess::message(run);

  const fs::path set = models.path() / contract::parakeet::v3Folder;
  EXPECT_TRUE(fs::is_regular_file(set / contract::parakeet::vocabulary));
  // Four models with two files each make eight checks; they are expectations, so a partly written
  // set reports each absent file by model and name.
  for (const std::string_view model : {contract::parakeet::preprocessor, contract::parakeet::encoder,
                                       contract::parakeet::decoder, contract::parakeet::jointV3})
    for (const std::string_view file :
         {contract::compiledModel::archive, contract::compiledModel::description})
      EXPECT_TRUE(fs::is_regular_file(set / model / file)) << model << "/" << file;
}

}  // namespace
}  // namespace quedra
