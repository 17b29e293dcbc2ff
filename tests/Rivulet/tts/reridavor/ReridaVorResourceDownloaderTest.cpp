// The language pack fetched from a loopback hub: only the files the precision and placement
// need, a complete pack left alone, an incomplete one fetched again, a malformed voice
// replaced, the shared Mimi encoder brought for cloning, and the files older cached packs
// lack backfilled one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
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
void serveTinyPack(testing::HubTestEnvironment& env, bool withStateModel = true) {
  const fs::path repo = reridavor_testing::tinyEnglishPack().parent_path().parent_path();
  for (const auto& entry : fs::recursive_directory_iterator(repo)) {
    if (!entry.is_regular_file()) continue;
    if (!withStateModel && entry.path().parent_path().filename() == "pocket_state.mlmodelc") continue;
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

// The tiny pack's files copied as a cached pack of `language`, without the backfilled files.
fs::path cachedPack(const fs::path& cache, const std::string& language) {
  const fs::path root = cache / "Models" / "pocket-tts" / "v2.1" / language;
  fs::create_directories(root.parent_path());
  fs::copy(reridavor_testing::tinyEnglishPack(), root, fs::copy_options::recursive);
  fs::remove(root / "constants_bin" / "bos_before_voice.bin");
  return root;
}

std::vector<std::string> fileRequestPaths(const testing_support::HubTestServer& hub) {
  std::vector<std::string> paths;
  const std::string marker = kRemote + "/resolve/main/";
  for (const auto& request : hub.requests()) {
    if (const auto at = request.path.find(marker); at != std::string::npos)
      paths.push_back(request.path.substr(at + marker.size()));
  }
  return paths;
}

std::string floats(std::size_t count, char fill) { return std::string(count * 4, fill); }

TEST(ReridaVorResourceDownloaderTest, ACachedPackGetsTheFilesItLacksOneByOne) {
  testing::HubTestEnvironment env;
  const fs::path cache = env.folder / "cache";
  const fs::path repo = cache / "Models" / "pocket-tts";
  const fs::path english = cachedPack(cache, "english");
  const fs::path french = cachedPack(cache, "french_24l");
  for (const char* language : {"english", "french_24l"}) {
    env.hub.addFile(kRemote, std::string("v2.1/") + language + "/constants_bin/bos_before_voice.bin",
                    floats(1024, 'b'));
  }
  env.hub.addFile(kRemote, "encoder_recover_pinv.bin", floats(1024 * 32, 'p'));
  ReridaVorResourceDownloader downloader;

  // Six layers: only the BOS-before-voice row, once.
  EXPECT_EQ(downloader.ensureModels(ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                                    ReridaVorModelPlacement::gpu),
            english);
  EXPECT_EQ(fileRequestPaths(env.hub),
            std::vector<std::string>{"v2.1/english/constants_bin/bos_before_voice.bin"});
  EXPECT_EQ(testing_support::readFile(english / "constants_bin" / "bos_before_voice.bin"), floats(1024, 'b'));
  env.hub.clearRequests();
  downloader.ensureModels(ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                          ReridaVorModelPlacement::gpu);
  EXPECT_TRUE(env.hub.requests().empty());

  // 24 layers: all three in order; the hub has no speaker projection, which only logs.
  env.hub.clearRequests();
  EXPECT_EQ(downloader.ensureModels(ReridaVorLanguage::french24L, cache, ReridaVorPrecision::fp16,
                                    ReridaVorModelPlacement::gpu),
            french);
  EXPECT_EQ(fileRequestPaths(env.hub),
            (std::vector<std::string>{"v2.1/french_24l/constants_bin/bos_before_voice.bin",
                                      "v2.1/french_24l/constants_bin/speaker_proj_weight.bin",
                                      "encoder_recover_pinv.bin"}));
  EXPECT_FALSE(fs::exists(french / "constants_bin" / "speaker_proj_weight.bin"));
  EXPECT_EQ(fs::file_size(repo / "encoder_recover_pinv.bin"), 1024U * 32U * 4U);

  // A cut file is fetched again; a hub answering with a file of the wrong size or an error
  // leaves what was on disk as it was, and the pack is still usable.
  env.hub.addFile(kRemote, "v2.1/french_24l/constants_bin/speaker_proj_weight.bin", floats(1024 * 32, 's'));
  fs::resize_file(french / "constants_bin" / "bos_before_voice.bin", 100);
  env.hub.addFile(kRemote, "v2.1/french_24l/constants_bin/bos_before_voice.bin", floats(1000, 'x'));
  fs::resize_file(repo / "encoder_recover_pinv.bin", 10);
  env.hub.addFileFault(kRemote, "encoder_recover_pinv.bin", testing_support::HttpFault::statusCode(500));
  env.hub.clearRequests();
  const auto before = testing_support::entryNames(french / "constants_bin");
  const auto repoBefore = testing_support::entryNames(repo);
  EXPECT_EQ(downloader.ensureModels(ReridaVorLanguage::french24L, cache, ReridaVorPrecision::fp16,
                                    ReridaVorModelPlacement::gpu),
            french);
  EXPECT_EQ(fileRequestPaths(env.hub).size(), 3U);
  auto expected = before;
  expected.push_back("speaker_proj_weight.bin");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testing_support::entryNames(french / "constants_bin"), expected);
  EXPECT_EQ(testing_support::entryNames(repo), repoBefore);
  EXPECT_EQ(fs::file_size(french / "constants_bin" / "bos_before_voice.bin"), 100U);
  EXPECT_EQ(fs::file_size(repo / "encoder_recover_pinv.bin"), 10U);
  EXPECT_EQ(testing_support::readFile(french / "constants_bin" / "speaker_proj_weight.bin"),
            floats(1024 * 32, 's'));
}

TEST(ReridaVorResourceDownloaderTest, TheStatefulPlacementNamesWhereItsModelBelongs) {
  ReridaVorResourceDownloader downloader;
  {
    // A hub that has the stateful model: it comes with the pack, the step models do not.
    testing::HubTestEnvironment env;
    serveTinyPack(env);
    const fs::path cache = env.folder / "cache";
    const fs::path root = cache / "Models" / "pocket-tts" / "v2.1" / "english";
    EXPECT_EQ(downloader.ensureModels(ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                                      ReridaVorModelPlacement::aneState),
              root);
    EXPECT_TRUE(fs::exists(root / "pocket_state.mlmodelc" / "model.pt"));
    EXPECT_FALSE(fs::exists(root / "flowlm_step.mlmodelc"));
  }
  testing::HubTestEnvironment env;
  serveTinyPack(env, false);
  const fs::path cache = env.folder / "cache";
  const fs::path root = cache / "Models" / "pocket-tts" / "v2.1" / "english";
  try {
    downloader.ensureModels(ReridaVorLanguage::english, cache, ReridaVorPrecision::fp16,
                            ReridaVorModelPlacement::aneState);
    ADD_FAILURE() << "no error";
  } catch (const ReridaVORError& error) {
    EXPECT_EQ(error.kind(), ReridaVORError::Kind::modelNotFound);
    EXPECT_NE(error.payload().find((root / "pocket_state.mlmodelc").string()), std::string::npos);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
}

TEST(ReridaVorResourceDownloaderTest, AnEncoderLeftIncompleteIsClearedAndFetchedOnceMore) {
  testing::HubTestEnvironment env;
  serveTinyPack(env);
  const fs::path cache = env.folder / "cache";
  const fs::path repo = cache / "Models" / "pocket-tts";
  const fs::path local = repo / "v2.1" / "french_24l" / "mimi_encoderv3.mlmodelc";
  const std::string remote = "v2.1/french_24l/mimi_encoderv3.mlmodelc/";
  ReridaVorResourceDownloader downloader;

  // The hub's copy lacks its description: two tries, then the shared encoder's fallback.
  env.hub.addFile(kRemote, remote + "model.pt", "weights");
  EXPECT_EQ(downloader.ensurePackMimiEncoder(ReridaVorLanguage::french24L, cache), std::nullopt);
  EXPECT_EQ(env.hub.fileRequests(kRemote, remote + "model.pt").size(), 2U);

  // A partial file of an interrupted transfer makes the folder incomplete whatever else
  // arrives: it is cleared and fetched again whole.
  env.hub.addFile(kRemote, remote + "model.json", "{}");
  testing_support::writeFile(local / "weights.bin.partial", "cut");
  EXPECT_EQ(downloader.ensurePackMimiEncoder(ReridaVorLanguage::french24L, cache), local);
  EXPECT_FALSE(fs::exists(local / "weights.bin.partial"));
  EXPECT_TRUE(fs::exists(local / "model.pt"));

  // The shared encoder is repaired the same way.
  const fs::path shared = repo / "mimi_encoderv2.mlmodelc";
  testing_support::writeFile(shared / "model.pt.1.partial", "cut");
  EXPECT_EQ(downloader.ensureMimiEncoder(cache), shared);
  EXPECT_FALSE(fs::exists(shared / "model.pt.1.partial"));
  EXPECT_TRUE(ReridaVorResourceDownloader::isComplete(repo, "mimi_encoderv2.mlmodelc"));
}

}  // namespace
}  // namespace rivulet
