/*
 * Checks how StyleTTS2ModelStore loads its models, places them on compute units and hands them
 * out, with a scripted loader in place of real model files. loadIfNeeded() brings in a fixed set
 * of eight models; the larger token buckets are loaded when first asked for and then kept. The
 * accessors throw notInitialized before loading and after unload(), and load failures surface as
 * StyleTTS2Error with the file's name.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"
#include "tests/Rivulet/tts/styletts2/support/ScriptedStyleTTS2.hpp"
#include "tests/support/ThrownKind.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;
using testing::ScriptedStyleTTS2;
namespace Names = ModelNames::StyleTTS2;

StyleTTS2Error::Kind kindOf(const std::function<void()>& run) {
  return testing_support::thrownKind<StyleTTS2Error>(run);
}

// The expected placements are the same for all and cpuAndGPU: of the three settings, only cpuOnly
// changes them. Models listed as cpuOnly without a condition stay on the CPU under each setting.
TEST(StyleTTS2ModelStoreTest, EachModelGetsItsPlacementUnlessTheStoreIsCpuOnly) {
  for (const auto units : {ComputeUnits::all, ComputeUnits::cpuAndGPU, ComputeUnits::cpuOnly}) {
    ScriptedStyleTTS2 models;
    StyleTTS2ModelStore store(models.root(), units, models.loader());
    store.loadIfNeeded();
    // 100 tokens do not fit the base model or the 64 bucket, so this loads the 128 one and adds a
    // ninth entry to the record.
    store.bertModel(100);
    const bool cpu = units == ComputeUnits::cpuOnly;
    const std::map<std::string, ComputeUnits> expected = {
        {std::string(Names::textEncoderFile), ComputeUnits::cpuOnly},
        {std::string(Names::bertFile), cpu ? ComputeUnits::cpuOnly : ComputeUnits::all},
        {std::string(Names::refEncoderFile), cpu ? ComputeUnits::cpuOnly : ComputeUnits::cpuAndGPU},
        {std::string(Names::fusedDiffusionSamplerFile), cpu ? ComputeUnits::cpuOnly : ComputeUnits::all},
        {std::string(Names::durationPredictorFile), ComputeUnits::cpuOnly},
        {std::string(Names::fusedF0nHarSourceFile), ComputeUnits::cpuOnly},
        {std::string(Names::decoderPreFile), cpu ? ComputeUnits::cpuOnly : ComputeUnits::cpuAndNeuralEngine},
        {std::string(Names::decoderUpsampleFile), ComputeUnits::cpuOnly},
        {std::string(Names::bertT128File), cpu ? ComputeUnits::cpuOnly : ComputeUnits::all},
    };
    // Whole maps are compared, so a bucket loaded too early fails the test just as a wrong
    // placement does.
    EXPECT_EQ(models.loads(), expected);
  }
}

TEST(StyleTTS2ModelStoreTest, BucketsResolveByTokenCountAndLoadOnce) {
  struct Row {
    int tokens, bucket;
  };
  // The smallest bucket that holds the count is chosen: 64 still fits 64, while 65 moves on to
  // 128. Zero and negative counts take the smallest bucket and raise no error.
  for (const auto& row : {Row{-3, 64}, Row{0, 64}, Row{58, 64}, Row{64, 64}, Row{65, 128}, Row{256, 256}})
    EXPECT_EQ(StyleTTS2ModelStore::resolveBucket(row.tokens), row.bucket) << row.tokens;
  EXPECT_EQ(kindOf([] { StyleTTS2ModelStore::resolveBucket(257); }), StyleTTS2Error::Kind::noBucketAvailable);

  ScriptedStyleTTS2 models;
  StyleTTS2ModelStore store(models.root(), ComputeUnits::all, models.loader());
  // 100 would fit a bucket, so the error comes from the store not being loaded and not from the
  // count.
  EXPECT_EQ(kindOf([&] { store.bertModel(100); }), StyleTTS2Error::Kind::notInitialized);
  store.loadIfNeeded();
  // Up to 57 tokens the base model serves, so the very same pointer must come back. resolveBucket
  // knows nothing of that size; the accessor decides it first.
  EXPECT_EQ(store.bertModel(57), store.bert());
  // 70 and 128 tokens both resolve to the 128 bucket. With its file deleted in between, the second
  // request can succeed only from memory.
  const auto first = store.samplerModel(70);
  std::filesystem::remove_all(models.root() / "styletts2" / Names::fusedDiffusionSamplerT128File);
  EXPECT_EQ(store.samplerModel(128), first);  // kept: the disk is not consulted again
  EXPECT_EQ(kindOf([&] { store.samplerModel(257); }), StyleTTS2Error::Kind::noBucketAvailable);
}

TEST(StyleTTS2ModelStoreTest, MissingOrBrokenFilesAreNamed) {
  {
    // A bucket file that is missing is fetched; offline, that fails as a download.
    ScriptedStyleTTS2 models;
    std::filesystem::remove_all(models.root() / "styletts2" / Names::bertT64File);
    StyleTTS2ModelStore store(models.root(), ComputeUnits::all, models.loader());
    // Succeeds although a bucket file is gone, because buckets are not part of the initial load.
    store.loadIfNeeded();
    ModelHub::setOfflineMode(true);
    EXPECT_EQ(kindOf([&] { store.bertModel(60); }), StyleTTS2Error::Kind::downloadFailed);
    // The switch is process-wide, so it is turned off again before the rest of the test and later
    // tests run.
    ModelHub::setOfflineMode(false);
  }
  ScriptedStyleTTS2 models;
  models.stages.erase(std::string(Names::refEncoderFile));
  StyleTTS2ModelStore broken(models.root(), ComputeUnits::all,
                             [&](const auto& path, const auto& configuration) {
                               // One file fails and the others go to the scripted loader, which
                               // shows both the wrapped message and what remains of a load that
                               // stopped halfway.
                               if (path.filename() == Names::refEncoderFile)
                                 throw std::runtime_error("bad archive");
                               return models.loader()(path, configuration);
                             });
  try {
    broken.loadIfNeeded();
    FAIL();
  } catch (const StyleTTS2Error& error) {
    EXPECT_STREQ(error.what(), "StyleTTS2 model appears corrupted: ref_encoder_fp16.mlmodelc (bad archive)");
  }
  // The models loaded before it stay; the rest were never loaded.
  EXPECT_NO_THROW(broken.bert());
  // The duration predictor comes after the reference encoder in load order, so the failure left
  // its slot empty.
  EXPECT_EQ(kindOf([&] { broken.durationPredictor(); }), StyleTTS2Error::Kind::notInitialized);

  // A loader that answers with no model is a corrupted file as well.
  StyleTTS2ModelStore empty(models.root(), ComputeUnits::all,
                            [](const auto&, const auto&) { return std::shared_ptr<platform::Model>(); });
  try {
    empty.loadIfNeeded();
    FAIL();
  } catch (const StyleTTS2Error& error) {
    // The text encoder is named because it is the first model loaded; with no exception to quote,
    // the cause reads "no model".
    EXPECT_STREQ(error.what(), "StyleTTS2 model appears corrupted: text_encoder_fp16.mlmodelc (no model)");
  }
}

TEST(StyleTTS2ModelStoreTest, UnloadDropsTheModelsButRemembersTheFolder) {
  ScriptedStyleTTS2 models;
  StyleTTS2ModelStore store(models.root(), ComputeUnits::all, models.loader());
  // The folder is unknown until the first load; after unload() the same call answers, which is the
  // difference this test is about.
  EXPECT_EQ(kindOf([&] { store.repoDir(); }), StyleTTS2Error::Kind::notInitialized);
  store.loadIfNeeded();
  // Taken before unload() so that the test holds its own share of the model; the store letting go
  // of its pointer must not end the model's life.
  const auto held = store.decoderUpsample();
  store.unload();
  EXPECT_EQ(kindOf([&] { store.textEncoder(); }), StyleTTS2Error::Kind::notInitialized);
  EXPECT_EQ(store.repoDir(), models.root() / "styletts2");
  EXPECT_NE(held, nullptr);  // a model handed out stays usable
  // Loading again after unload() has to refill the slots and not be skipped as already done.
  store.loadIfNeeded();
  EXPECT_NO_THROW(store.textEncoder());
}

}  // namespace
}  // namespace rivulet
