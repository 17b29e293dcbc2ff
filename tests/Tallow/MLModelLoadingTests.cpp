/*
 * Checks what an MLModelLoading implementation receives, using a loader that notes its last load
 * instead of touching a model. Calls go mainly through a base reference, so the two-argument form
 * starts on the interface and ends in the three-argument override. The noted load shows which
 * values arrived, before a failing load and an unload are tried.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "Tallow/ml/MLModelLoading.hpp"

namespace tallow {
namespace {

// Records the last load; fails for a folder named "missing".
class RecordingLoader : public MLModelLoading {
 public:
  using MLModelLoading::loadModel;

  struct Load {
    std::filesystem::path path;
    platform::ComputeUnits units;
    bool prewarm;
  };

  void loadModel(const std::filesystem::path& path, platform::ComputeUnits units, bool prewarm) override {
    // Throws before `last` is assigned, so a failed load cannot overwrite the one before it.
    if (path.filename() == "missing") throw std::runtime_error("no model at " + path.string());
    last = Load{path, units, prewarm};
  }
  void unloadModel() override {
    last.reset();
    ++unloads;
  }

  std::optional<Load> last;
  int unloads = 0;
};

TEST(MLModelLoadingTest, TheTwoArgumentLoadIsTheThreeArgumentOneWithoutPrewarming) {
  RecordingLoader loader;
  MLModelLoading& loading = loader;
  loading.loadModel("/models/Encoder.mlmodelc", platform::ComputeUnits::cpuAndGPU);
  ASSERT_TRUE(loader.last);
  EXPECT_EQ(loader.last->path, "/models/Encoder.mlmodelc");
  EXPECT_EQ(loader.last->units, platform::ComputeUnits::cpuAndGPU);
  EXPECT_FALSE(loader.last->prewarm);

  loading.loadModel("/models/Decoder.mlmodelc", platform::ComputeUnits::all, true);
  EXPECT_TRUE(loader.last->prewarm);

  // The implementation's error passes on unchanged and leaves the last load in place.
  try {
    // This call on the derived type compiles because the using declaration keeps the inherited
    // overload from being hidden.
    loader.loadModel("/models/missing", platform::ComputeUnits::cpuOnly);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "no model at /models/missing");
  }
  EXPECT_EQ(loader.last->path, "/models/Decoder.mlmodelc");

  loading.unloadModel();
  EXPECT_FALSE(loader.last);
  EXPECT_EQ(loader.unloads, 1);
}

}  // namespace
}  // namespace tallow
