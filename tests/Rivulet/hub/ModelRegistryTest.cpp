/*
 * Pins how ModelRegistry picks its base URL, assembles hub URLs, remaps repository names and reads
 * proxy settings. The registry is reached through static calls, so a custom base URL or an
 * override set by one test would still hold in the next; the fixture clears both after a test and
 * unsets four environment variables before it. Within a test the steps build on each other, since
 * a variable stays set until a later line replaces it.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/ModelRegistry.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using testing_support::LogCapture;
using testing_support::ScopedEnvironment;

class ModelRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the shell would otherwise take the place of the public hub that the
    // first test expects.
    environment.set("REGISTRY_URL", std::nullopt).set("MODEL_REGISTRY_URL", std::nullopt);
    environment.set("https_proxy", std::nullopt).set("http_proxy", std::nullopt);
  }
  void TearDown() override {
    // A URL given to setBaseURL beats the environment, so one left behind would decide the URLs of
    // later tests whatever variables they set.
    ModelRegistry::clearCustomBaseURLForTesting();
    ModelRegistry::setRepoOverrides({});
  }
  ScopedEnvironment environment;
};

TEST_F(ModelRegistryTest, BaseUrlComesFromTheHostThenTheEnvironmentThenThePublicHub) {
  EXPECT_EQ(ModelRegistry::baseURL(), "https://huggingface.co");
  // Sources are added from the weakest to the strongest and none is removed, so each expectation
  // shows the newest one beating those set before it.
  environment.set("MODEL_REGISTRY_URL", "http://second.test");
  EXPECT_EQ(ModelRegistry::baseURL(), "http://second.test");
  environment.set("REGISTRY_URL", "http://first.test");
  EXPECT_EQ(ModelRegistry::baseURL(), "http://first.test");
  ModelRegistry::setBaseURL("http://host.test");
  EXPECT_EQ(ModelRegistry::baseURL(), "http://host.test");
}

TEST_F(ModelRegistryTest, BuildsFileListingAndDatasetUrls) {
  environment.set("REGISTRY_URL", "http://hub.test");
  EXPECT_EQ(ModelRegistry::resolveModel("RivuletLabs/vad", "a/b.bin").string(),
            "http://hub.test/RivuletLabs/vad/resolve/main/a/b.bin");
  EXPECT_EQ(ModelRegistry::apiModels("RivuletLabs/vad", "tree/main").string(),
            "http://hub.test/api/models/RivuletLabs/vad/tree/main");
  EXPECT_EQ(ModelRegistry::apiDatasets("Org/set", "tree/main").string(),
            "http://hub.test/api/datasets/Org/set/tree/main");
  EXPECT_EQ(ModelRegistry::resolveDataset("Org/set", "x.json").string(),
            "http://hub.test/datasets/Org/set/resolve/main/x.json");
  EXPECT_EQ(ModelRegistry::resolveDatasetBase("Org/set"), "http://hub.test/datasets/Org/set/resolve/main");

  // Set but empty differs from unset: the empty text is used as the base and leaves a bare path,
  // with no fallback to the public hub.
  environment.set("REGISTRY_URL", "");
  EXPECT_EQ(ModelRegistry::resolveModel("Org/repo", "f.bin").string(), "/Org/repo/resolve/main/f.bin");
  // The base is joined as it stands, so its trailing slash and the path's leading one both remain.
  environment.set("REGISTRY_URL", "http://hub.test/");
  EXPECT_EQ(ModelRegistry::resolveModel("Org/repo", "f.bin").string(),
            "http://hub.test//Org/repo/resolve/main/f.bin");

  // A space is refused, not escaped, and the message quotes the raw text. The double slash comes
  // from the base set just above.
  try {
    ModelRegistry::resolveModel("Org/repo", "with space.bin");
    FAIL() << "expected invalidURL";
  } catch (const ModelRegistry::Error& error) {
    EXPECT_STREQ(error.what(),
                 "Invalid URL construction: http://hub.test//Org/repo/resolve/main/with space.bin");
  }
}

TEST_F(ModelRegistryTest, OverridesMapTheLongestMatchingPrefixOfModelRepositoriesOnly) {
  environment.set("REGISTRY_URL", "http://hub.test");
  // Both prefixes match RivuletLabs/special and the longer one decides, so the result is
  // Elsewhere/copy and not Mirror/special. Text after the prefix is kept: RivuletLabs/other
  // becomes Mirror/other.
  ModelRegistry::setRepoOverrides({{"RivuletLabs", "Mirror"}, {"RivuletLabs/special", "Elsewhere/copy"}});
  EXPECT_EQ(ModelRegistry::mapRepoPath("RivuletLabs/special"), "Elsewhere/copy");
  EXPECT_EQ(ModelRegistry::mapRepoPath("RivuletLabs/other"), "Mirror/other");
  // A prefix has to end at a path segment; sharing the first letters of the owner name is not a
  // match.
  EXPECT_EQ(ModelRegistry::mapRepoPath("RivuletLabsExtra/x"), "RivuletLabsExtra/x");
  EXPECT_EQ(ModelRegistry::resolveModel("RivuletLabs/other", "f").string(),
            "http://hub.test/Mirror/other/resolve/main/f");
  EXPECT_EQ(ModelRegistry::apiModels("RivuletLabs/special", "tree/main").string(),
            "http://hub.test/api/models/Elsewhere/copy/tree/main");
  EXPECT_EQ(ModelRegistry::resolveDataset("RivuletLabs/data", "f").string(),
            "http://hub.test/datasets/RivuletLabs/data/resolve/main/f");
}

TEST_F(ModelRegistryTest, ProxiesComeFromTheLowerCaseVariablesAndBadValuesCostOnlyTheirScheme) {
  LogCapture logs;
  EXPECT_FALSE(ModelRegistry::configureProxySettings());
  EXPECT_TRUE(logs.messages("ModelRegistry").empty());

  environment.set("https_proxy", "http://proxy.test:3128").set("http_proxy", "http://proxy.test");
  // This value is well formed and has a port, so it would appear in httpProxy if the upper-case
  // name were read.
  environment.set("HTTP_PROXY", "http://ignored.test:1");
  const auto settings = ModelRegistry::configureProxySettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->httpsProxy, (platform::HttpProxy{"proxy.test", 3128}));
  // The http_proxy value has no port. It is dropped with a log line, while the HTTPS entry is
  // still returned.
  EXPECT_FALSE(settings->httpProxy);
  const auto messages = logs.messages("ModelRegistry");
  EXPECT_EQ(messages, (std::vector<std::string>{"Configured HTTPS proxy: proxy.test:3128",
                                                "Invalid HTTP proxy URL: http://proxy.test"}));

  // The only value left is unusable, so the whole result is empty, just as when nothing is set.
  environment.set("https_proxy", "proxy.test:3128").set("http_proxy", std::nullopt);
  EXPECT_FALSE(ModelRegistry::configureProxySettings()) << "a value without a scheme is rejected";
}

}  // namespace
}  // namespace rivulet
