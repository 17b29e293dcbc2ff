/*
 * These tests feed ids through the synthesizer over scripted models and look at what passes
 * between its stages. The encoder's durations fix the frame count, which picks a bucket; the prior
 * is spread over those frames with seeded noise and handed to the bucket's model. The audio that
 * comes back is cut, faded and clamped. The model store is also tested alone, for when it loads,
 * what it keeps and how it reports a failed encoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleModelStore.hpp"
#include "Rivulet/tts/brindle/BrindleSynthesizer.hpp"
#include "tests/Rivulet/tts/brindle/support/BrindleTestModels.hpp"

namespace rivulet {
namespace {

using platform::FeatureDictionary;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing::ScriptedBrindle;

std::vector<float> floats(const MultiArray& array) {
  std::vector<float> values;
  for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(static_cast<float>(array.value(i)));
  return values;
}

class BrindleSynthesizerTest : public ::testing::Test {
 protected:
  // The store is built on the first run and kept for the rest of the test. The scripted frames and
  // audio are consulted at each prediction, so a test may change them between runs without a new
  // store.
  std::vector<float> run(std::vector<std::int32_t> ids, std::uint64_t seed = 3, float noiseScale = 0.667f,
                         float speed = 1.0f) {
    if (!store_) {
      store_ = std::make_shared<BrindleModelStore>(BrindleVariant::nano, models.root(),
                                                   platform::ComputeUnits::all, models.loader());
      store_->loadIfNeeded();
    }
    return BrindleSynthesizer(store_, BrindleVariant::nano).synthesize(ids, noiseScale, speed, seed);
  }

  std::string failureOf(std::vector<std::int32_t> ids, float speed = 1.0f) {
    try {
      run(std::move(ids), 3, 0.667f, speed);
    } catch (const BrindleError& error) {
      return error.what();
    }
    return "no error";
  }

  ScriptedBrindle models;
  std::shared_ptr<BrindleModelStore> store_;
};

TEST_F(BrindleSynthesizerTest, TheTotalOfTheDurationsChoosesTheSmallestBucketThatHoldsIt) {
  struct Row {
    double frames;
    int bucket;
  };
  // A total equal to a bucket's size still fits it, and one frame more moves up: 256 stays in 256,
  // while 257 goes to 384. With a single id, its duration is the total.
  for (const auto& row : {Row{1, 256}, Row{256, 256}, Row{257, 384}, Row{1025, 2048}, Row{2048, 2048}}) {
    models.frames = {row.frames};
    const auto audio = run({9});
    const auto call = models.synthesizerCalls().back();
    EXPECT_EQ(call.at("z_p").shape(), (std::vector<std::int64_t>{1, 128, row.bucket})) << row.frames;
    // The mask covers the used frames; the audio is cut to them.
    const auto mask = floats(call.at("y_mask"));
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1.0f), static_cast<long>(row.frames));
    EXPECT_EQ(audio.size(), static_cast<std::size_t>(row.frames) * 256);
  }
  models.frames = {2049};
  EXPECT_EQ(failureOf({9}),
            "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input chunk.");
  // The refused total loaded no further model; the last file is still the one the earlier rows
  // needed.
  EXPECT_EQ(models.loadedFiles().back(), ModelNames::Brindle::synthesizerFile(2048));
}

TEST_F(BrindleSynthesizerTest, IdCountsOutsideTheEncoderAreRefused) {
  EXPECT_EQ(failureOf({}), "Brindle input processing failed: token count 0 out of range (1...512)");
  EXPECT_EQ(failureOf(std::vector<std::int32_t>(513, 4)),
            "Brindle input processing failed: token count 513 out of range (1...512)");
  // 512 is the largest count allowed, and by default the script gives each id one frame.
  EXPECT_EQ(run(std::vector<std::int32_t>(512, 4)).size(), 512u * 256);
}

TEST_F(BrindleSynthesizerTest, DurationsThatCannotBeSpokenAreRefused) {
  models.frames = {0.5, 0.5};  // ln(0) for both: no frame at all
  EXPECT_EQ(failureOf({4, 5}), "Brindle input processing failed: predicted zero total duration");
  models.frames = {2, 2};
  // Durations are divided by the speed, so zero makes them infinite. This must be caught before
  // they become a frame count.
  EXPECT_EQ(failureOf({4, 5}, 0.0f), "Brindle input processing failed: predicted duration is not finite");
  // Twice as fast halves each duration before rounding up: 1.5 frames become 1.
  EXPECT_EQ(run({4, 5}, 3, 0.667f, 2.0f).size(), 2u * 256);
}

TEST_F(BrindleSynthesizerTest, TheLatentIsThePriorExpandedOverFramesWithSeededNoise) {
  // The first id fills frame 0, the second fills frames 1 and 2, and the rest of the 256-frame
  // bucket is padding.
  models.frames = {1, 2};
  run({4, 5}, 1, 0.0f);
  const auto plain = floats(models.synthesizerCalls().back().at("z_p"));
  // Without noise: id i's means over its frames, channel-major over the bucket.
  for (int c : {0, 5, 127}) {
    // Channel c starts at c * 256, and the scripted mean is 0.01 * id index + 0.001 * c. For c = 5
    // the first four frames read 0.005, 0.015, 0.015 and 0.
    EXPECT_FLOAT_EQ(plain[c * 256 + 0], 0.001f * c);
    EXPECT_FLOAT_EQ(plain[c * 256 + 1], 0.01f + 0.001f * c);
    EXPECT_FLOAT_EQ(plain[c * 256 + 2], 0.01f + 0.001f * c);
    EXPECT_EQ(plain[c * 256 + 3], 0.0f);
  }
  run({4, 5}, 2, 0.0f);
  EXPECT_EQ(floats(models.synthesizerCalls().back().at("z_p")), plain);  // no noise, no seed

  const auto a = run({4, 5}, 1), b = run({4, 5}, 1), c = run({4, 5}, 2);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Seed 0 is replaced by this constant, so both runs draw the same noise.
  EXPECT_EQ(run({4, 5}, 0), run({4, 5}, 0x9E3779B97F4A7C15ull));
}

TEST_F(BrindleSynthesizerTest, EdgesFadeOverFiveMillisecondsAndSamplesStayInRange) {
  struct Row {
    std::vector<float> produced;
    std::vector<float> expected;  // -1 here marks "any", checked by range only
  };
  const auto scripted = [&](std::vector<float> samples) {
    // The samples are captured by value because the parameter is gone by the time the model runs.
    models.audio = [samples](const platform::FeatureProvider&) {
      MultiArray out({1, static_cast<std::int64_t>(samples.size())}, MultiArrayDataType::float32);
      for (std::size_t i = 0; i < samples.size(); ++i) out.setValue(static_cast<std::int64_t>(i), samples[i]);
      return FeatureDictionary{{"audio", out}};
    };
  };
  models.frames = {1};

  // 100 samples: 50 faded at each end; 2.0 is clamped after the fade.
  scripted(std::vector<float>(100, 2.0f));
  auto audio = run({4});
  ASSERT_EQ(audio.size(), 100u);
  EXPECT_EQ(audio[0], 0.0f);
  EXPECT_FLOAT_EQ(audio[10], 2.0f * 10 / 50);
  // The fade gives 2.0 * 30 / 50 = 1.2, which is then clamped to 1. Clamping first would have left
  // 0.6.
  EXPECT_EQ(audio[30], 1.0f);
  EXPECT_EQ(audio[99], 0.0f);

  // A single sample is only clamped; a NaN is silence rather than a full-scale click.
  scripted({-3.0f});
  EXPECT_EQ(run({4}), std::vector<float>{-1.0f});
  scripted({std::numeric_limits<float>::quiet_NaN()});
  EXPECT_EQ(run({4}), std::vector<float>{0.0f});
  auto noisy = std::vector<float>(256, 0.5f);
  noisy[128] = std::numeric_limits<float>::quiet_NaN();
  scripted(noisy);
  EXPECT_EQ(run({4})[128], 0.0f);

  // Longer than the frames: cut first, so the fade-out ends at the cut.
  scripted(std::vector<float>(1000, 0.5f));
  audio = run({4});
  ASSERT_EQ(audio.size(), 256u);
  EXPECT_EQ(audio[255], 0.0f);
  EXPECT_FLOAT_EQ(audio[128], 0.5f);
}

TEST_F(BrindleSynthesizerTest, OutputsAreReadByTheirLayoutAndUnusableOnesAreNamed) {
  models.frames = {1};
  // The audio comes back as a strided view: every other element of its storage.
  models.audio = [](const platform::FeatureProvider&) {
    MultiArray storage({1, 512}, MultiArrayDataType::float32);
    for (int i = 0; i < 512; ++i) storage.setValue(i, i % 2 == 0 ? 0.25 : -0.75);
    // A stride of 2 puts element i at storage index 2i, so the view holds only 0.25.
    const MultiArray view = storage.viewAt(storage.dataPointer(), {1, 256}, {512, 2});
    return FeatureDictionary{{"audio", view}};
  };
  const auto audio = run({4});
  ASSERT_EQ(audio.size(), 256u);
  EXPECT_EQ(audio[128], 0.25f);
  // This count is what exposes a reader that ignores strides: index 128 of the plain storage is
  // 0.25 as well, but its odd indexes hold -0.75.
  EXPECT_EQ(std::count(audio.begin(), audio.end(), -0.75f), 0);

  models.audio = [](const platform::FeatureProvider&) {
    // The shape is right, so only the element type can be the reason for the refusal.
    return FeatureDictionary{{"audio", MultiArray({1, 256}, MultiArrayDataType::int32)}};
  };
  EXPECT_EQ(failureOf({4}), "Brindle CoreML prediction failed: unsupported dtype for 'audio'");
  models.audio = [](const platform::FeatureProvider&) { return FeatureDictionary{}; };
  EXPECT_EQ(failureOf({4}), "Brindle CoreML prediction failed: missing output 'audio'");
}

TEST(BrindleModelStoreTest, LoadsTheEncoderOnceAndEachBucketOnFirstNeed) {
  ScriptedBrindle models;
  BrindleModelStore store(BrindleVariant::nano, models.root(), platform::ComputeUnits::cpuOnly,
                          models.loader());
  // Before loadIfNeeded the store knows no model folder, so even a bucket that would load on
  // demand is refused.
  EXPECT_THROW(store.encoder(), BrindleError);
  EXPECT_THROW(store.synthesizer(10), BrindleError);
  store.loadIfNeeded();
  store.loadIfNeeded();
  EXPECT_EQ(store.synthesizer(300).bucket, 384);
  EXPECT_EQ(store.synthesizer(384).bucket, 384);
  // The full list shows that the second loadIfNeeded loaded nothing and that 300 and 384 frames
  // shared one loaded bucket.
  EXPECT_EQ(models.loadedFiles(),
            (std::vector<std::string>{"encoder.mlmodelc", "synthesizer_f384.mlmodelc"}));
  store.unload();
  EXPECT_THROW(store.encoder(), BrindleError);
  // Buckets load on demand again after unload, whereas the encoder throws until loadIfNeeded is
  // called.
  EXPECT_EQ(store.synthesizer(10).bucket, 256);  // the folder is remembered
}

TEST(BrindleModelStoreTest, AnEncoderThatDoesNotLoadIsNamedWithWhy) {
  ScriptedBrindle models;
  struct Case {
    std::function<std::shared_ptr<platform::Model>()> load;
    const char* message;
  };
  const Case cases[] = {
      {[]() -> std::shared_ptr<platform::Model> { throw std::runtime_error("bad archive"); },
       "Brindle model encoder.mlmodelc failed to load: bad archive"},
      {[] { return std::shared_ptr<platform::Model>(); },
       "Brindle model encoder.mlmodelc failed to load: no model"},
  };
  for (const auto& item : cases) {
    BrindleModelStore store(
        BrindleVariant::nano, models.root(), platform::ComputeUnits::cpuOnly,
        [&](const std::filesystem::path&, const platform::ModelConfiguration&) { return item.load(); });
    try {
      store.loadIfNeeded();
      // Reached only if the load did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << item.message;
    } catch (const BrindleError& error) {
      EXPECT_EQ(error.kind(), BrindleError::Kind::corruptedModel);
      EXPECT_STREQ(error.what(), item.message);
    }
    // A failed load leaves the store as if nothing had been loaded, not holding a null encoder.
    EXPECT_THROW(store.encoder(), BrindleError);
  }
}

}  // namespace
}  // namespace rivulet
