// A compiled model folder tampered with after it was written: its model.json or model.pt
// replaced by a link to a device or to a file outside the folder, a pipe, a folder, or cut
// short. Each load ends in a ModelError of its kind, without reading without end or waiting
// for a writer that never comes; the untouched folder still loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/ml/Model.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::TorchScriptModel;
using testing_support::writeTorchScriptModel;
using Type = MultiArrayDataType;
namespace fs = std::filesystem;

TorchScriptModel identityModel() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": inputs["x"]}
)",
          .description = {.inputs = {{"x", Type::float32, {1}}}, .outputs = {{"y", Type::float32, {1}}}}};
}

struct TamperedFolder {
  const char* name;
  const char* file;                                // model.json or model.pt
  std::function<void(const fs::path& file)> make;  // writes `file` anew
  ModelError::Kind kind;
  const char* refusal;  // in the one-line message
};

TEST(ModelFolderTest, ATamperedFolderIsRefusedWithItsKindAndTheUntouchedOneLoads) {
  TemporaryDirectory folder;
  const auto good = writeTorchScriptModel(folder / "Good.mlmodelc", identityModel());
  // Outside every model folder: a description far larger than any model's, holding no data.
  const fs::path huge = folder / "huge.json";
  testing_support::writeFile(huge, "{");
  fs::resize_file(huge, std::uintmax_t{1} << 34);
  const auto linkTo = [](const fs::path& target) {
    return [target](const fs::path& file) { fs::create_symlink(target, file); };
  };
  const auto pipe = [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
  const auto subfolder = [](const fs::path& file) { fs::create_directory(file); };
  const auto cutShort = [&](const char* name) {
    return [&good, name](const fs::path& file) {
      fs::copy_file(good / name, file);
      fs::resize_file(file, fs::file_size(good / name) / 2);
    };
  };

  const TamperedFolder cases[] = {
      {"DescriptionLinkedToAnEndlessDevice", "model.json", linkTo("/dev/zero"),
       ModelError::Kind::invalidDescription, "Invalid argument"},
      {"DescriptionLinkedToAHugeFileOutside", "model.json", linkTo(huge),
       ModelError::Kind::invalidDescription, "File too large"},
      {"DescriptionAPipe", "model.json", pipe, ModelError::Kind::invalidDescription, "Invalid argument"},
      {"DescriptionAFolder", "model.json", subfolder, ModelError::Kind::invalidDescription, "Is a directory"},
      {"DescriptionCutShort", "model.json", cutShort("model.json"), ModelError::Kind::invalidDescription,
       "Invalid model description"},
      {"ArchiveLinkedToAnEndlessDevice", "model.pt", linkTo("/dev/zero"), ModelError::Kind::modelNotFound,
       "No compiled model"},
      {"ArchiveAPipe", "model.pt", pipe, ModelError::Kind::modelNotFound, "No compiled model"},
      {"ArchiveAFolder", "model.pt", subfolder, ModelError::Kind::modelNotFound, "No compiled model"},
      {"ArchiveCutShort", "model.pt", cutShort("model.pt"), ModelError::Kind::loadFailed, "not a zip file"},
  };
  for (const auto& tampered : cases) {
    SCOPED_TRACE(tampered.name);
    const auto model = folder / (std::string(tampered.name) + ".mlmodelc");
    fs::copy(good, model);
    fs::remove(model / tampered.file);
    tampered.make(model / tampered.file);
    try {
      Model::load(model);
      ADD_FAILURE() << "loaded";
    } catch (const ModelError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.kind(), tampered.kind) << message;
      EXPECT_NE(message.find(tampered.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  EXPECT_NO_THROW(Model::load(good));
}

}  // namespace
}  // namespace platform
