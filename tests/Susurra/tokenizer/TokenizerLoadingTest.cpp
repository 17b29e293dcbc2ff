/*
 * Checks where loadTokenizer finds its tokenizer: in local folders by order of preference, or else
 * from the hub. Each test lays out small tokenizer files under a temporary root, loads, and reads
 * back the folder that the resulting wrapper names. The fixture points the hub at a closed port,
 * and only the fetch test replaces that with a local server.
 */
#include <gtest/gtest.h>

#include "Susurra/tokenizer/TokenizerLoading.hpp"
#include "Susurra/tokenizer/WhisperTokenizerWrapper.hpp"
#include "tests/Susurra/tokenizer/WhisperTokenizerFiles.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;

class TokenizerLoadingTest : public ::testing::Test {
 protected:
  TokenizerLoadingTest() {
    env.set("HF_ENDPOINT", "http://127.0.0.1:1");  // a closed port: no fetch reaches a network
    env.set("CI_DISABLE_NETWORK_MONITOR", "1");
  }

  // Gives nullopt when the tokenizer is null or another type than the wrapper, so the comparisons
  // in the tests fail instead of crashing here.
  std::optional<fs::path> folderOf(const std::shared_ptr<WhisperTokenizer>& tokenizer) {
    auto wrapper = std::dynamic_pointer_cast<WhisperTokenizerWrapper>(tokenizer);
    if (!wrapper) return std::nullopt;
    return wrapper->tokenizerFolder();
  }

  testing_support::ScopedEnvironment env;
  // The paths below are built from root, so it must be declared before them.
  testing_support::TemporaryDirectory root;
  const fs::path base = root / "base";
  const fs::path hubCache = base / "models/openai/whisper-tiny";
  const fs::path extraA = root / "a";
  const fs::path extraB = root / "b";
};

TEST_F(TokenizerLoadingTest, TakesTheFirstLocalFolderHoldingATokenizer) {
  struct Case {
    std::string name;
    std::vector<fs::path> holding;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {"the hub cache folder comes first", {hubCache, base, extraA, extraB}, hubCache},
      {"then the tokenizer folder", {base, extraA, extraB}, base},
      {"then the additional folders in order", {extraB}, extraB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root, so the files of the case before must go first, or the hub cache
    // folder would win each time. Removing a file that isn't there is no error.
    for (const auto& folder : {hubCache, base, extraA, extraB}) fs::remove(folder / "tokenizer.json");
    for (const auto& folder : c.holding) test::writeWhisperTokenizer(folder);
    const auto tokenizer = ModelUtilities::loadTokenizer(ModelVariant::tiny, base, {extraA, extraB});
    EXPECT_EQ(folderOf(tokenizer), c.expected);
    // 258 is the start token's id in the hand-made files, where the standard vocabulary has 50258,
    // so the ids must have come from the loaded file.
    EXPECT_EQ(tokenizer->specialTokens().startOfTranscriptToken, 258);
  }
}

TEST_F(TokenizerLoadingTest, WithoutALocalTokenizerTheHubFetchFailureReachesTheCaller) {
  // A "tokenizer.json" that cannot be built counts as none.
  testing_support::writeFile(extraA / "tokenizer.json", "not json");
  // With the local file unusable the load turns to the hub, whose closed port refuses the
  // connection. The test accepts any exception type.
  EXPECT_ANY_THROW(ModelUtilities::loadTokenizer(ModelVariant::tiny, base, {extraA}));
}

TEST_F(TokenizerLoadingTest, FetchesFromTheHubIntoTheHubCacheFolder) {
  testing_support::HubTestServer server;
  server.addFile("openai/whisper-base.en", "tokenizer.json", test::whisperTokenizerJson().dump());
  server.addFile("openai/whisper-base.en", "tokenizer_config.json",
                 R"({"tokenizer_class": "WhisperTokenizer", "clean_up_tokenization_spaces": false})");
  // Replaces the closed port set by the fixture, and must come before the load.
  env.set("HF_ENDPOINT", server.baseUrl());
  // The broken local file is logged and passed over for the hub.
  testing_support::writeFile(base / "tokenizer.json", "not json");
  ::testing::internal::CaptureStdout();
  const auto tokenizer = ModelUtilities::loadTokenizer(ModelVariant::baseEn, base);
  ::testing::internal::GetCapturedStdout();
  // The folder follows the model variant, so baseEn lands in whisper-base.en beside the
  // whisper-tiny folder the fixture names.
  EXPECT_EQ(folderOf(tokenizer), base / "models/openai/whisper-base.en");
  EXPECT_TRUE(fs::exists(base / "models/openai/whisper-base.en/tokenizer.json"));
  EXPECT_EQ(tokenizer->specialTokens().endToken, 257);
  // With no merges, "Hi" becomes the byte ids 72 and 105, and decoding must join them again, which
  // shows that the fetched files make a working tokenizer.
  EXPECT_EQ(tokenizer->decode(tokenizer->encode("Hi")), "Hi");
}

}  // namespace
}  // namespace susurra
