/*
 * Calls the ModelHub entry points with offline mode on and checks that they refuse with the right
 * operation or missing names and send no request.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

// The façade hands each call to the type doing the work: offline, every operation fails
// before any request with the operation and the names it was given.
TEST(ModelHubTest, EachOperationReachesItsWorkerWithItsArguments) {
  testing::HubTestEnvironment env;
  const auto models = env.folder / "models";
  const auto url = ModelRegistry::resolveModel("RivuletLabs/file-test", "vocab.json");
  // The flag is static state that later tests in the same process would see, so it is switched off
  // again at the end.
  ModelHub::setOfflineMode(true);
  EXPECT_TRUE(ModelHub::offlineMode());
  struct Case {
    const char* name;
    // The wrappers drop the results of the fetch calls. They capture models and url by reference,
    // and both live until the test ends.
    std::function<void()> call;
    std::string operation;
  };
  const Case cases[] = {
      {"download", [&] { ModelHub::download(Repo::parakeetV3, models, std::nullopt, {}, {}, nullptr); },
       "download(parakeet-tdt-0.6b-v3)"},
      {"sub-directory",
       [&] { ModelHub::downloadSubdirectory(Repo::kokoroAne, "voices", models, {}, nullptr, nullptr); },
       "download(kokoro-82m-coreml/ANE/voices)"},
      {"fetch", [&] { ModelHub::fetchFile(url, "vocabulary", 4, 1.0); }, "fetchFile(vocabulary)"},
      {"fetch with auth", [&] { ModelHub::fetchWithAuth(url); }, "fetchWithAuth(" + url.string() + ")"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    try {
      item.call();
      // Unlike FAIL, ADD_FAILURE doesn't return, so the loop goes on to the other cases and the
      // test still reaches the call that ends offline mode.
      ADD_FAILURE() << "expected networkDisabled";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadError::Kind::networkDisabled);
      EXPECT_EQ(error.operation(), item.operation);
    }
  }
  try {
    // This refusal carries the missing model names and not an operation, so it is checked apart
    // from the table. The loader would return 1 if it were reached.
    ModelHub::loadWithRecovery(Repo::parakeetV3, models, {"Decoder.mlmodelc"}, std::nullopt, {}, nullptr,
                               [] { return 1; });
    ADD_FAILURE() << "expected modelMissing";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.missing(), (std::vector<std::string>{"Decoder.mlmodelc"}));
  }
  EXPECT_TRUE(env.hub.requests().empty());
  ModelHub::setOfflineMode(false);
  EXPECT_FALSE(ModelHub::offlineMode());
}

}  // namespace
}  // namespace rivulet
