// The NeuTTS model set and manager against a loopback hub: a fresh cache is filled (models,
// tokenizer, then the speaker files the repository download leaves out), a complete cache
// is used without a request, a cut speaker file is fetched again, a failed or malformed
// speaker fetch writes nothing, a failed load is tried again in full, and text becomes a WAV
// file through a tiny TorchScript set at the real shapes, replacing an old file only on
// success.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "Rivulet/tts/neutts/NeuTtsConstants.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsManager.hpp"
#include "Rivulet/tts/neutts/NeuTtsModels.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::MultiArrayDataType;
using testing_support::readFile;
using testing_support::writeFile;

constexpr const char* kRepo = "RivuletLabs/rerive-2z-coreml";
// Text tokens 'a'-'l' are ids 0-11, the framing tokens 12-15, speech tokens from 20.
constexpr std::int64_t kVocab = 20 + 65536;

std::string tokenizerJson() {
  Json vocab = Json::object();
  for (int i = 0; i < 12; ++i) vocab[std::string(1, static_cast<char>('a' + i))] = i;
  const Json added = Json::array({Json{{"content", "<|TEXT_PROMPT_START|>"}, {"id", 12}},
                                  Json{{"content", "<|TEXT_PROMPT_END|>"}, {"id", 13}},
                                  Json{{"content", "<|SPEECH_GENERATION_START|>"}, {"id", 14}},
                                  Json{{"content", "<|SPEECH_GENERATION_END|>"}, {"id", 15}},
                                  Json{{"content", "<|speech_0|>"}, {"id", 20}}});
  return Json{{"model", {{"vocab", vocab}, {"merges", Json::array({"a b"})}}}, {"added_tokens", added}}
      .dump();
}

std::string speakerJson(int first) {
  return Json{{"codes", {first, first + 1, first + 2}}, {"text", "abc"}}.dump();
}

// The three models at the real window, cache and state sizes; the language model favours
// the end token, then codes 0-9 (every other token is out of reach), and the codec spreads each code over 480
// samples.
fs::path tinyTorchScriptSet() {
  static const testing_support::TemporaryDirectory base;
  static const fs::path folder = [] {
    using testing_support::writeTorchScriptModel;
    constexpr auto f32 = MultiArrayDataType::float32;
    constexpr auto i32 = MultiArrayDataType::int32;
    const std::int64_t cacheValues = NeuTtsConstants::layerCount * NeuTtsConstants::layerCacheValues;
    const fs::path root = base / "rerive-2z";
    writeTorchScriptModel(root / ModelNames::NeuTts::prefillFile,
                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    logits = torch.full([1, 65556], -1000.0) + inputs["input_len"].float() * 0.0
    logits[0, 20:30] = 10.0
    logits[0, 15] = 40.0
    keys = torch.full([29360128], 0.5)
    return {"logits_last": logits, "kv_k": keys, "kv_v": keys * -1.0}
)",
                           .description = {.inputs = {{"input_ids", i32, {1, 768}}, {"input_len", i32, {1}}},
                                           .outputs = {{"logits_last", f32, {1, kVocab}},
                                                       {"kv_k", f32, {cacheValues}},
                                                       {"kv_v", f32, {cacheValues}}}}});
    platform::ModelDescription decode{.inputs = {{"input_ids", i32, {1, 1}}, {"cur_len", i32, {1}}},
                                      .outputs = {{"logits", MultiArrayDataType::float16, {1, kVocab}}}};
    for (std::int64_t layer = 0; layer < NeuTtsConstants::layerCount; ++layer)
      for (const char* prefix : {"kv_k_", "kv_v_"})
        decode.states.push_back({prefix + std::to_string(layer),
                                 MultiArrayDataType::float16,
                                 {NeuTtsConstants::layerCacheValues}});
    writeTorchScriptModel(root / ModelNames::NeuTts::decodeFile, {.source = R"(
def forward(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    logits = torch.full([1, 65556], -1000.0) + state["kv_k_27"][0].float() * 0.0
    logits[0, 20:30] = 10.0
    logits[0, 15] = 40.0
    return {"logits": logits.half()}
)",
                                                                  .description = decode});
    writeTorchScriptModel(
        root / ModelNames::NeuTts::codecFile,
        {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    codes = inputs["codes"].float()
    return {"audio": torch.sin(codes.repeat_interleave(480, dim=1) + 1.0) * 0.5}
)",
         .description = {.inputs = {{"codes", i32, {1, -1}}}, .outputs = {{"audio", f32, {1, -1}}}}});
    writeFile(root / ModelNames::NeuTts::tokenizerFile, tokenizerJson());
    return root;
  }();
  return folder;
}

class NeuTtsModelsTest : public ::testing::Test {
 protected:
  // Serves the tiny set's files, and the speaker files unless `withSpeakers` is false.
  void publish(bool withSpeakers = true) {
    const fs::path set = tinyTorchScriptSet();
    for (const auto& entry : fs::recursive_directory_iterator(set))
      if (entry.is_regular_file())
        env_.hub.addFile(kRepo, fs::relative(entry.path(), set).string(), readFile(entry.path()));
    if (!withSpeakers) return;
    int first = 0;
    for (std::string_view speaker : NeuTtsConstants::speakers)
      env_.hub.addFile(kRepo, "samples/" + std::string(speaker) + ".json", speakerJson(first += 10));
  }
  fs::path repoDir() const { return env_.folder / "models" / "rerive-2z"; }

  testing::HubTestEnvironment env_;
};

TEST_F(NeuTtsModelsTest, FillsAFreshCacheThenUsesItWithoutARequest) {
  publish();
  const NeuTtsModels models = NeuTtsModels::load(env_.folder / "models");
  EXPECT_EQ(models.repoDir, repoDir());
  EXPECT_EQ(readFile(repoDir() / "samples/paul.json"), speakerJson(20));
  EXPECT_EQ(models.tokenizer->tokenId("<|speech_0|>"), 20);
  EXPECT_EQ(env_.hub.fileRequests(kRepo, "samples/steven.json").size(), 1U);

  env_.hub.clearRequests();
  NeuTtsModels::load(env_.folder / "models");
  EXPECT_TRUE(env_.hub.requests().empty());
}

TEST_F(NeuTtsModelsTest, FetchesACutSpeakerFileAgainAndAPartialModelFolderToo) {
  publish();
  NeuTtsModels::load(env_.folder / "models");
  writeFile(repoDir() / "samples/sophie.json", R"({"codes": [1, 2)");
  writeFile(repoDir() / ModelNames::NeuTts::codecFile / "weights.partial", "");
  fs::remove(repoDir() / ModelNames::NeuTts::prefillFile / "model.pt");
  env_.hub.clearRequests();

  NeuTtsModels::load(env_.folder / "models");
  EXPECT_EQ(readFile(repoDir() / "samples/sophie.json"), speakerJson(30));
  EXPECT_EQ(env_.hub.fileRequests(kRepo, "samples/sophie.json").size(), 1U);
  EXPECT_TRUE(env_.hub.fileRequests(kRepo, "samples/emily.json").empty());
  EXPECT_TRUE(fs::exists(repoDir() / ModelNames::NeuTts::prefillFile / "model.pt"));
}

TEST_F(NeuTtsModelsTest, AFailedSpeakerFetchWritesNothing) {
  publish(false);
  env_.hub.addFile(kRepo, "samples/emily.json", speakerJson(0));
  env_.hub.addFile(kRepo, "samples/paul.json", R"({"codes": ["x"], "text": "a"})");
  try {
    NeuTtsModels::load(env_.folder / "models");
    ADD_FAILURE();
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::invalidSpeakerReference);
  }
  EXPECT_TRUE(fs::exists(repoDir() / "samples/emily.json"));
  EXPECT_FALSE(fs::exists(repoDir() / "samples/paul.json"));

  env_.hub.addFile(kRepo, "samples/paul.json", speakerJson(0));
  try {
    NeuTtsModels::ensureSpeakerReferences(repoDir());
    ADD_FAILURE();
  } catch (const AssetDownloader::Error& error) {
    EXPECT_STREQ(error.what(),
                 "Unexpected response (status 404) while downloading neutts samples/sophie.json");
  }
  EXPECT_FALSE(fs::exists(repoDir() / "samples/sophie.json"));
}

TEST_F(NeuTtsModelsTest, ManagerSpeaksTextIntoAWavFileAfterAFailedLoad) {
  NeuTtsManager manager(env_.folder / "models");
  // Nothing published yet: the load fails and the manager stays empty.
  EXPECT_THROW(manager.initialize(), rivulet::Error);
  EXPECT_FALSE(manager.isInitialized());
  publish();

  const fs::path wav = env_.folder / "speech.wav";
  writeFile(wav, "earlier take");
  EXPECT_THROW(manager.synthesizeToFile("abc", "Emily", "neutral", 1.0F, 50, 7, wav), NeuTtsError);
  EXPECT_TRUE(manager.isInitialized());
  EXPECT_EQ(readFile(wav), "earlier take");

  const NeuTtsManager::Audio audio = manager.synthesize("abc", "emily", "neutral", 1.0F, 50, 7);
  EXPECT_EQ(audio.sampleRate, 24000);
  // Fifty tokens before the end may be sampled; every one is a speech token here.
  EXPECT_EQ(audio.samples.size(), 50U * 480U);
  EXPECT_EQ(manager.synthesize("abc", "emily", "neutral", 1.0F, 50, 7).samples, audio.samples);

  manager.synthesizeToFile("abc", "emily", "neutral", 1.0F, 50, 7, wav);
  EXPECT_EQ(fs::file_size(wav), 44U + 2U * audio.samples.size());
  EXPECT_EQ(readFile(wav).substr(0, 4), "RIFF");
}

}  // namespace
}  // namespace rivulet
