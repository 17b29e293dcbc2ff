// The speech-synthesis engines on sets converted from synthetic releases of their publishers'
// checkpoints: text goes in through the engine's public API and a WAV comes out whose length
// is what the engine's own duration prediction says; and each engine's download converts the
// publisher's release served by a loopback hub, asking the ready-set repository for nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/hub/RetryPolicy.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Synthesizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "platform/ml/Model.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using platform::ComputeUnits;
using platform::MultiArray;
using platform::MultiArrayDataType;

fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? fs::path(value) : fs::path();
}

// The converted sets' models folder and the synthetic releases, as the CTest fixtures wrote them.
fs::path convertedModels() { return fromEnvironment("QUEDRA_CONVERTED_SYNTHESIS"); }
fs::path releases() { return convertedModels().parent_path() / "releases"; }

// The seconds the set's duration predictor gives `text`, with the inputs the engine sends.
float predictedSeconds(const fs::path& folder, const std::string& text, const Supertonic3VoiceStyle& voice) {
  namespace feature = platform::contract::supertonic::features;
  const auto indexer =
      nlohmann::json::parse(testing_support::readFile(folder / ModelNames::Supertonic3::unicodeIndexerFile))
          .get<std::vector<std::int64_t>>();
  const auto encoded = Supertonic3UnicodeProcessor(indexer).encode({text}, {"en"});
  const auto width = static_cast<std::int64_t>(encoded.ids.front().size());
  MultiArray ids({1, width}, MultiArrayDataType::int32);
  MultiArray mask({1, 1, width}, MultiArrayDataType::float32);
  for (std::int64_t i = 0; i < width; ++i) {
    ids.data<std::int32_t>()[i] = static_cast<std::int32_t>(encoded.ids.front()[static_cast<std::size_t>(i)]);
    mask.data<float>()[i] = encoded.mask.front().front()[static_cast<std::size_t>(i)];
  }
  MultiArray style({1, voice.dpDims[1], voice.dpDims[2]}, MultiArrayDataType::float32);
  std::copy(voice.dpValues.begin(), voice.dpValues.end(), style.data<float>());
  platform::ModelConfiguration cpu;
  cpu.computeUnits = ComputeUnits::cpuOnly;
  const auto model = platform::Model::load(folder / ModelNames::Supertonic3::durationPredictorFile, cpu);
  const auto outputs = model->prediction(platform::DictionaryFeatureProvider(
      {{std::string(feature::textIds), ids}, {std::string(feature::textMask), mask},
       {std::string(feature::styleDp), style}}));
  return outputs.featureValue(std::string(feature::duration))->data<float>()[0];
}

TEST(ConvertedSynthesisTest, SupertonicSpeaksTextIntoAWavOfThePredictedLength) {
  ASSERT_FALSE(convertedModels().empty()) << "the conversion fixture sets QUEDRA_CONVERTED_SYNTHESIS";
  EXPECT_EQ(Repo(Repo::supertonic3).folderName(), platform::contract::supertonic::folder);
  const fs::path folder = convertedModels() / Repo(Repo::supertonic3).folderName();
  const Supertonic3VoiceStyle voice = Supertonic3VoiceStyle::load(folder / "voice_styles" / "F2.json");
  const std::string text = "Hello, world. Here we are.";

  // The default vector estimator runs at the 128-frame bucket: padded frames are masked.
  Supertonic3Manager manager(convertedModels(), ComputeUnits::cpuOnly);
  manager.initialize();
  ASSERT_EQ(Supertonic3Manager::chunksFor(text, "en").size(), 1U);
  const auto result = manager.synthesize(text, "en", voice);

  const float speed = Supertonic3Constants::defaultSpeed;
  const float seconds =
      Supertonic3Synthesizer::scaleDurations({predictedSeconds(folder, text, voice)}, speed).front();
  ASSERT_GT(seconds, 0.5F);
  EXPECT_EQ(result.samples.size(), static_cast<std::size_t>(seconds * 44100.0F));
  EXPECT_TRUE(std::all_of(result.samples.begin(), result.samples.end(), [](float s) { return std::isfinite(s); }));
  EXPECT_TRUE(std::any_of(result.samples.begin(), result.samples.end(), [](float s) { return s != 0.0F; }));

  const testing_support::TemporaryDirectory out;
  const std::vector<std::uint8_t> wav = AudioWAV::data(result.samples, 44100.0, false);
  testing_support::writeFile(out / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(fs::file_size(out / "speech.wav"), 44U + 2U * result.samples.size());
}

class SynthesisCheckpointInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
    ASSERT_FALSE(convertedModels().empty()) << "the conversion fixture sets QUEDRA_CONVERTED_SYNTHESIS";
    environment.set("REGISTRY_URL", hub.baseUrl())
        .set("MODEL_REGISTRY_URL", std::nullopt)
        .set("HF_TOKEN", std::nullopt)
        .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
        .set("XDG_CACHE_HOME", (folder.path() / "cache").string())
        .set("HOME", (folder.path() / "home").string());
    previousSleeper = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
  }
  void TearDown() override { RetryPolicy::setSleeper(std::move(previousSleeper)); }

  // Serves the release `name` of the fixture's folder as `repo`'s public checkpoint.
  void serve(Repo repo, const std::string& name) {
    for (const PublicCheckpoint& checkpoint : PublicCheckpoint::of(repo))
      for (const std::string& file : checkpoint.folderFiles)
        hub.addFile(checkpoint.repository, file, testing_support::readFile(releases() / name / file));
  }
  std::size_t requestsFor(const std::string& text) const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) count += request.path.find(text) != std::string::npos;
    return count;
  }

  testing_support::HubTestServer hub;
  testing_support::TemporaryDirectory folder;
  testing_support::ScopedEnvironment environment;
  RetryPolicy::Sleeper previousSleeper;
};

TEST_F(SynthesisCheckpointInstallTest, SupertonicIsMadeFromThePublishersRelease) {
  serve(Repo::supertonic3, "supertonic");
  const fs::path models = folder.path() / "models";
  const fs::path set = Supertonic3ResourceDownloader::ensureModels(models, std::nullopt);
  EXPECT_EQ(set, models / "supertonic-3");
  EXPECT_TRUE(Supertonic3ResourceDownloader::complete(set, "ane-int4"));
  EXPECT_TRUE(Supertonic3ResourceDownloader::complete(set, "dyn-int8"));
  EXPECT_EQ(testing_support::entryNames(models), std::vector<std::string>{"supertonic-3"});
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0U);
  EXPECT_EQ(requestsFor("Supertone/supertonic"), PublicCheckpoint::of(Repo::supertonic3).front().folderFiles.size());

  Supertonic3Manager manager(models, ComputeUnits::cpuOnly,
                             Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8));
  manager.initialize();
  const auto voice = Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m3, models);
  EXPECT_FALSE(manager.synthesize("Hi there.", "en", voice).samples.empty());
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0U);
}

}  // namespace
}  // namespace rivulet
