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
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/models/PublicCheckpoint.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/luxtts/LuxTtsConstants.hpp"
#include "Rivulet/tts/luxtts/LuxTtsG2p.hpp"
#include "Rivulet/tts/luxtts/LuxTtsLexicon.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "Rivulet/tts/luxtts/LuxTtsResourceDownloader.hpp"
#include "Rivulet/tts/luxtts/LuxTtsSolver.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsManager.hpp"
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ResourceDownloader.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Synthesizer.hpp"
#include "Rivulet/tts/supertonic/Supertonic3UnicodeProcessor.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/Model.hpp"
#include "tests/Rivulet/tts/luxtts/support/LuxTtsLexiconFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"
#include "tests/tools/CheckpointHubTest.hpp"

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
  // Bare text, as the English release takes it and its converted set notes.
  const auto encoded =
      Supertonic3UnicodeProcessor(indexer, Supertonic3TextForm::plain).encode({text}, {"en"});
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
  const auto outputs =
      model->prediction(platform::DictionaryFeatureProvider({{std::string(feature::textIds), ids},
                                                             {std::string(feature::textMask), mask},
                                                             {std::string(feature::styleDp), style}}));
  return outputs.featureValue(std::string(feature::duration))->data<float>()[0];
}

TEST(ConvertedReleaseTest, SupertonicSpeaksTextIntoAWavOfThePredictedLength) {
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
  EXPECT_TRUE(
      std::all_of(result.samples.begin(), result.samples.end(), [](float s) { return std::isfinite(s); }));
  EXPECT_TRUE(std::any_of(result.samples.begin(), result.samples.end(), [](float s) { return s != 0.0F; }));

  const testing_support::TemporaryDirectory out;
  const std::vector<std::uint8_t> wav = AudioWAV::data(result.samples, 44100.0, false);
  testing_support::writeFile(out / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(fs::file_size(out / "speech.wav"), 44U + 2U * result.samples.size());
}

// The speaker files the engine reads beside the set: codes of a short reference and its
// transcript. The publisher's own samples are not on the hub; these stand in for them.
std::string speakerJson(int first) {
  return nlohmann::json{{"codes", {first, first + 1, first + 2, 4000 + first}}, {"text", "hello there"}}
      .dump();
}

// Stands in for the English phonemizer: any text in the model's alphabet serves.
std::string phonemes(std::string_view text) { return "həlˈoʊ " + std::string(text); }

TEST(ConvertedReleaseTest, NeuTtsSpeaksTextIntoAWavOfItsGeneratedCodes) {
  ASSERT_FALSE(convertedModels().empty()) << "the conversion fixture sets QUEDRA_CONVERTED_SYNTHESIS";
  const testing_support::TemporaryDirectory root;
  const fs::path folder = root / Repo(Repo::neuTts).folderName();
  fs::copy(convertedModels() / Repo(Repo::neuTts).folderName(), folder, fs::copy_options::recursive);
  int first = 0;
  for (std::string_view speaker : NeuTtsConstants::speakers)
    testing_support::writeFile(folder / "samples" / (std::string(speaker) + ".json"),
                               speakerJson(first += 10));

  // The geometry is the checkpoint's (two layers, two key-value heads of eight), not the
  // engine's constants; the set reads phonemes in its publisher's chat form.
  const NeuTtsModels models = NeuTtsModels::load(root.path());
  EXPECT_EQ(models.cacheLayout.layerCount, 2);
  EXPECT_EQ(models.cacheLayout.layerCacheValues, 2 * 2048 * 8);
  EXPECT_TRUE(models.chatPrompt);
  const auto result = NeuTtsSynthesizer(models, std::nullopt, phonemes)
                          .synthesize("Hello world.", "paul", "neutral", 1.0F, NeuTtsConstants::topK, 7);
  ASSERT_GT(result.codeCount, 0);
  EXPECT_EQ(
      result.samples.size(),
      static_cast<std::size_t>(std::min<std::int64_t>(result.codeCount, NeuTtsConstants::maxCodecCodes) *
                               NeuTtsConstants::hopLength));
  EXPECT_TRUE(
      std::all_of(result.samples.begin(), result.samples.end(), [](float s) { return std::isfinite(s); }));

  // The publisher's tokens carry no emotion markers.
  try {
    NeuTtsSynthesizer(models, std::nullopt, phonemes).synthesize("Hello.", "paul", "happy", 1.0F, 50, 7);
    ADD_FAILURE() << "an emotion the checkpoint has no token for was spoken";
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::missingSpecialToken);
  }
  // Without a phonemizer such a set cannot be prompted.
  try {
    NeuTtsSynthesizer(models).synthesize("Hello.", "paul", "neutral", 1.0F, 50, 7);
    ADD_FAILURE() << "a phoneme-reading set was prompted with text";
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::phonemizationFailed);
  }

  NeuTtsManager manager(root.path(), phonemes);
  manager.synthesizeToFile("Hello world.", "paul", "neutral", 1.0F, NeuTtsConstants::topK, 7,
                           root / "speech.wav");
  EXPECT_EQ(fs::file_size(root / "speech.wav"), 44U + 2U * result.samples.size());
}

// The LuxTTS vocoders are not converted (their layout is not known); these stand in for the
// ready set's: 512 samples of 48 kHz audio a mel frame.
void writeStandInVocoders(const fs::path& luxtts) {
  for (int bucket : LuxTtsConstants::vocoderBuckets) {
    testing_support::writeTorchScriptModel(
        luxtts / "vocoder" / ("Vocoder" + std::to_string(bucket) + ".mlmodelc"),
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"audio": torch.tanh(inputs["mel"].mean(1)).repeat_interleave(512, dim=1) * 0.1}
)",
         .description = {.inputs = {{"mel", MultiArrayDataType::float32, {1, 100, bucket}}},
                         .outputs = {{"audio", MultiArrayDataType::float32, {1, -1}}}}});
  }
}

// Read speech for the voice prompt.
const fs::path kPrompt =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";
// The prompt's transcript as phonemes. The publisher's estimate counts the prompt's tokens
// with the text's at 1.3 times the speed, so a text shorter than about a third of them would
// leave no frames after the prompt.
std::string promptPhonemes() {
  std::string phonemes;
  for (int i = 0; i < 3; ++i)
    phonemes += "\u00f0\u0259 f\u02c8\u00e6m\u026ali \u028cv d\u02c8\u00e6\u0283w\u028ad ";
  return phonemes;
}

TEST(ConvertedReleaseTest, LuxTtsSpeaksTextIntoAWavOfItsEstimatedFrames) {
  ASSERT_FALSE(convertedModels().empty()) << "the conversion fixture sets QUEDRA_CONVERTED_SYNTHESIS";
  const testing_support::TemporaryDirectory root;
  const fs::path folder = root / Repo(Repo::luxtts).folderName();
  fs::copy(convertedModels() / Repo(Repo::luxtts).folderName(), folder, fs::copy_options::recursive);
  writeStandInVocoders(folder);
  luxtts_testing::writeResources(root / "resources");
  const LuxTtsG2p g2p(root / "resources" / LuxTtsLexicon::lexiconFileName,
                      root / "resources" / LuxTtsLexicon::auxFileName);

  LuxTtsManager manager(root.path(), std::string("gpu"), ComputeUnits::cpuOnly);
  manager.initialize();
  const std::string text = g2p.phonemize("Hello world, wait now.");
  ASSERT_FALSE(text.empty());
  const auto result = manager.synthesizePhonemes(text, kPrompt, promptPhonemes());
  ASSERT_GT(result.generatedFrames, 1);
  // The engine's estimate, at the publisher's speed: the samples are that many frames less one.
  EXPECT_EQ(result.samples.size(), static_cast<std::size_t>((result.generatedFrames - 1) * 512));
  EXPECT_EQ(result.sampleRate, 48000);
  EXPECT_TRUE(std::any_of(result.samples.begin(), result.samples.end(), [](float s) { return s != 0.0F; }));

  const std::vector<std::uint8_t> wav = AudioWAV::data(result.samples, 48000.0, false);
  testing_support::writeFile(root / "speech.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(fs::file_size(root / "speech.wav"), 44U + 2U * result.samples.size());
}

class ReleaseInstallTest : public testing::CheckpointHubTest {
 protected:
  ReleaseInstallTest() : CheckpointHubTest("QUEDRA_CONVERTED_SYNTHESIS", Home::cache) {}

  // Serves `repo`'s public checkpoints from the fixture's releases: each from the folder
  // `name`, or, without a name, from the folder named as the repository.
  void serve(Repo repo, const std::string& name) {
    for (const PublicCheckpoint& checkpoint : PublicCheckpoint::of(repo))
      serveFiles(checkpoint,
                 releases() / (name.empty() ? fs::path(checkpoint.repository).filename() : fs::path(name)));
  }
};

TEST_F(ReleaseInstallTest, SupertonicIsMadeFromThePublishersRelease) {
  serve(Repo::supertonic3, "supertonic");
  const fs::path models = folder.path() / "models";
  const fs::path set = Supertonic3ResourceDownloader::ensureModels(models, std::nullopt);
  EXPECT_EQ(set, models / "supertonic-3");
  EXPECT_TRUE(Supertonic3ResourceDownloader::complete(set, "ane-int4"));
  EXPECT_TRUE(Supertonic3ResourceDownloader::complete(set, "dyn-int8"));
  EXPECT_EQ(testing_support::entryNames(models), std::vector<std::string>{"supertonic-3"});
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0U);
  EXPECT_EQ(requestsFor("Supertone/supertonic/resolve/"),
            PublicCheckpoint::of(Repo::supertonic3).front().fetched().size());

  Supertonic3Manager manager(models, ComputeUnits::cpuOnly,
                             Supertonic3VectorEstimator::dynamic(Supertonic3Quantization::int8));
  manager.initialize();
  const auto voice = Supertonic3ResourceDownloader::loadVoiceStyle(Supertonic3Voice::m3, models);
  EXPECT_FALSE(manager.synthesize("Hi there.", "en", voice).samples.empty());
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0U);
}

TEST_F(ReleaseInstallTest, LuxTtsIsMadeFromThePublishersCheckpointWithTheReadyVocoder) {
  serve(Repo::luxtts, "LuxTTS");
  const testing_support::TemporaryDirectory ready;
  writeStandInVocoders(ready.path());
  for (const auto& entry : fs::recursive_directory_iterator(ready.path() / "vocoder"))
    if (entry.is_regular_file())
      hub.addFile("RivuletLabs/luxtts-coreml", fs::relative(entry.path(), ready.path()).string(),
                  testing_support::readFile(entry.path()));

  const fs::path models = folder.path() / "models";
  const fs::path set = LuxTtsResourceDownloader::ensureModels(models, "gpu");
  EXPECT_EQ(set, models / "luxtts");
  for (const std::string& file : ModelNames::LuxTts::requiredFiles(std::string("ane")))
    EXPECT_TRUE(fs::exists(set / file)) << file;
  EXPECT_EQ(testing_support::entryNames(models), std::vector<std::string>{"luxtts"});
  EXPECT_EQ(requestsFor("mlmodelc/model.pt"), LuxTtsConstants::vocoderBuckets.size());
  EXPECT_EQ(requestsFor("TextEncoder"), 0U);
}

TEST_F(ReleaseInstallTest, NeuTtsIsMadeFromThePublishersBackboneAndCodec) {
  const std::vector<PublicCheckpoint> checkpoints = PublicCheckpoint::of(Repo::neuTts);
  ASSERT_EQ(checkpoints.size(), 2U);
  serve(Repo::neuTts, "");
  int first = 0;
  for (std::string_view speaker : NeuTtsConstants::speakers)
    hub.addFile("RivuletLabs/rerive-2z-coreml", "samples/" + std::string(speaker) + ".json",
                speakerJson(first += 10));

  const fs::path models = folder.path() / "models";
  const NeuTtsModels loaded = NeuTtsModels::load(models);
  EXPECT_EQ(loaded.repoDir, models / "rerive-2z");
  EXPECT_EQ(loaded.cacheLayout.layerCount, 2);
  EXPECT_EQ(testing_support::entryNames(models), std::vector<std::string>{"rerive-2z"});
  // Only the speaker files come from the ready set's repository.
  EXPECT_EQ(requestsFor("mlmodelc"), 0U);
  EXPECT_EQ(requestsFor("RivuletLabs/"), NeuTtsConstants::speakers.size());
  EXPECT_EQ(requestsFor("neuphonic/neucodec/resolve/"), 1U);
  EXPECT_FALSE(NeuTtsSynthesizer(loaded, std::nullopt, phonemes)
                   .synthesize("Hi.", "emily", "neutral", 1.0F, 50, 3)
                   .samples.empty());
}

}  // namespace
}  // namespace rivulet
