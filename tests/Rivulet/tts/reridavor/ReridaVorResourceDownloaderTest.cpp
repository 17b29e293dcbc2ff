// The language pack fetched from a loopback hub: only the files the precision and placement
// need, a complete pack left alone, an incomplete one fetched again, a malformed voice
// replaced, and the shared Mimi encoder brought for cloning.
#include <gtest/gtest.h>

#include <fstream>

#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "Rivulet/tts/reridavor/ReridaVorResourceDownloader.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
const std::string kRemote = "RivuletLabs/pocket-tts-coreml";

// The tiny pack as the hub holds it, with files a pack download must leave out.
void serveTinyPack(testing::HubTestEnvironment& env) {
  const fs::path repo = reridavor_testing::tinyEnglishPack().parent_path().parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(repo)) {
    if (!entry.is_regular_file()) continue;
    env.hub.addFile(kRemote, fs::relative(entry.path(), repo).generic_string(),
                    testing_support::readFile(entry.path()));
  }
  for (const char* extra : {"v2.1/english/flowlm_stepv2.mlmodelc/model.pt",
                            "v2.1/english/cond_prefill.mlpackage/x", "v2.1/english/constants/old.bin",
                            "v2.1/english/mimi_encoderv3.mlmodelc/model.pt", "v2.1/english/verify.wav"}) {
    env.hub.addFile(kRemote, extra, "unused");
  }
}

TEST(ReridaVorResourceDownloaderTest, SkipsWhatThePackDoesNotNeed) {
  const std::set<std::string> required{"cond_prefill.mlmodelc", "flowlm_step.mlmodelc", "constants_bin"};
  struct Case {
    std::string path;
    bool skipped;
  };
  const Case cases[] = {
      {"v2.1/english/flowlm_step.mlmodelc/model.pt", false},
      {"v2.1/english/flowlm_stepv2.mlmodelc/model.pt", true},
      {"v2.1/english/cond_prefill.mlpackage/Data/weights.bin", true},
      {"v2.1/english/constants_bin/alba.safetensors", false},
      {"v2.1/english/constants/alba.bin", true},
      {"v2.1/english/.DS_Store", true},
      {"v2.1/english/verify.wav", true},
      {"v2.1/english/README.md", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReridaVorResourceDownloader::shouldSkipAsset(c.path, required), c.skipped) << c.path;
}

TEST(ReridaVorResourceDownloaderTest, FetchesACompletePackOnceAndSpeaksFromIt) {
  testing::HubTestEnvironment env;
  serveTinyPack(env);
  const fs::path cache = env.folder / "cache";
  const fs::path root = cache / "Models" / "pocket-tts" / "v2.1" / "english";
  {
    ReridaVorManager manager("alba", ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                             ReridaVorModelPlacement::gpu);
    manager.initialize();
    EXPECT_EQ(manager.synthesizeDetailed("Hello world.").frameCount, 7);
  }
  EXPECT_TRUE(fs::exists(root / "flowlm_step.mlmodelc" / "model.pt"));
  for (const char* absent : {"flowlm_stepv2.mlmodelc", "cond_prefill.mlpackage", "constants",
                             "mimi_encoderv3.mlmodelc", "verify.wav"}) {
    EXPECT_FALSE(fs::exists(root / absent)) << absent;
  }

  // Complete: nothing is asked of the hub.
  env.hub.clearRequests();
  {
    ReridaVorManager manager("alba", ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                             ReridaVorModelPlacement::gpu);
    manager.initialize();
  }
  EXPECT_TRUE(env.hub.requests().empty());

  // A compiled model without its description is not a pack: it is fetched again.
  fs::remove(root / "flow_decoder_fused.mlmodelc" / "model.json");
  ReridaVorManager manager("alba", ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                           ReridaVorModelPlacement::gpu);
  manager.initialize();
  EXPECT_EQ(env.hub.fileRequests(kRemote, "v2.1/english/flow_decoder_fused.mlmodelc/model.json").size(), 1U);

  // A cut voice file is fetched again rather than failing every synthesis after it.
  const fs::path voice = root / "constants_bin" / "alba.safetensors";
  fs::resize_file(voice, fs::file_size(voice) / 2);
  env.hub.clearRequests();
  EXPECT_EQ(manager.synthesizeDetailed("Hello world.").frameCount, 7);
  EXPECT_EQ(env.hub.fileRequests(kRemote, "v2.1/english/constants_bin/alba.safetensors").size(), 1U);

  // Cloning brings the shared encoder.
  EXPECT_EQ(manager.cloneVoice(std::vector<float>(24000, 0.1F)).promptLength, 13);
  EXPECT_TRUE(fs::exists(cache / "Models" / "pocket-tts" / "mimi_encoderv2.mlmodelc" / "model.pt"));
}

}  // namespace
}  // namespace rivulet
