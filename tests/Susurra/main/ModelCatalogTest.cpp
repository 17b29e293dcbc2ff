/*
 * Exercises the model catalogue against a local hub server: choosing recommended models for this
 * device, listing names by glob, and downloading the folder of a variant. Tests put files on the
 * server, and the catalogue fetches them into a temporary base folder. Where no usable support
 * table can be had, the built-in one is expected; a variant that matches no folder is an error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/main/ModelCatalog.hpp"
#include "Susurra/models/Constants.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "kestrelinc/susurra-coreml";

// Lists the current device as the identifier, so the entry applies on whatever machine runs the
// test.
std::string table(const std::string& defaultModel, const std::vector<std::string>& supported) {
  return nlohmann::json{{"name", "lab-table"},
                        {"version", "1"},
                        {"device_support",
                         {{{"identifiers", {ModelCatalog::deviceName()}},
                           {"models", {{"default", defaultModel}, {"supported", supported}}}}}}}
      .dump();
}

class ModelCatalogTest : public ::testing::Test {
 protected:
  // Server and base folder belong to the fixture, which is built anew for each test, so no
  // download is carried over from one test to another. Every call returns a fresh copy that a test
  // may change.
  ModelCatalog::HubAccess hub() {
    ModelCatalog::HubAccess access;
    access.downloadBase = base.path();
    access.endpoint = server.baseUrl();
    return access;
  }
  testing_support::HubTestServer server;
  testing_support::TemporaryDirectory base;
};

TEST_F(ModelCatalogTest, ReadsTheRepositoryTableAndFallsBackWhenItCannot) {
  const auto builtIn = Constants::fallbackModelSupportConfig().modelSupport(ModelCatalog::deviceName());
  EXPECT_EQ(ModelCatalog::recommendedModels(), builtIn);
  // No table in the repository, then an unreadable one, then a real one.
  EXPECT_EQ(ModelCatalog::recommendedRemoteModels(hub()), builtIn);
  server.addFile(kRepo, "config.json", "{ not json");
  auto unreadable = hub();
  testing_support::TemporaryDirectory otherBase;  // the first copy stays cached per base
  unreadable.downloadBase = otherBase.path();
  EXPECT_EQ(ModelCatalog::recommendedRemoteModels(unreadable), builtIn);
  server.addFile(kRepo, "config.json",
                 table("openai_whisper-small", {"openai_whisper-small", "openai_whisper-tiny"}));
  EXPECT_EQ(ModelCatalog::recommendedRemoteModels(hub()).defaultModel, "openai_whisper-small");
  // An unreachable hub gives the built-in table too.
  auto unreachable = hub();
  // This base was used for the good table just before, yet the built-in one is expected: an
  // earlier download does not stand in for a hub that cannot be reached.
  unreachable.endpoint = "http://127.0.0.1:1";
  EXPECT_EQ(ModelCatalog::recommendedRemoteModels(unreachable), builtIn);
}

TEST_F(ModelCatalogTest, ListsSupportedNamesMatchingAnyGlobOnce) {
  server.addFile(
      kRepo, "config.json",
      table("openai_whisper-tiny", {"openai_whisper-tiny", "openai_whisper-base", "openai_whisper-tiny.en"}));
  // Both globs match "openai_whisper-tiny". It must appear once, and swapping the globs must not
  // change the result. With "openai_whisper-tiny.en" that makes two names.
  EXPECT_EQ(ModelCatalog::fetchAvailableModels(hub(), {"*tiny*", "*whisper-tiny"}),
            ModelCatalog::fetchAvailableModels(hub(), {"*whisper-tiny", "*tiny*"}));
  const auto names = ModelCatalog::fetchAvailableModels(hub(), {"*tiny*", "*whisper-tiny"});
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(ModelCatalog::fetchAvailableModels(hub(), {"*large*"}).empty());
}

TEST_F(ModelCatalogTest, DownloadsTheOneFolderOfAVariant) {
  for (const char* folder : {"openai_whisper-tiny", "distil_whisper-tiny"}) {
    // Each file contains its folder's name, so reading the downloaded copy tells which folder it
    // came from.
    server.addFile(kRepo, std::string(folder) + "/TextDecoder.mlmodelc/model.json", folder);
  }
  server.addFile(kRepo, "openai_whisper-base/AudioEncoder.mlmodelc/model.json", "base");
  int reports = 0;
  // "tiny" ends two folders' names: the second search picks the "openai" one.
  const auto tiny = ModelCatalog::download("tiny", hub(), false, [&](const auto&) { ++reports; });
  EXPECT_EQ(tiny, base / "models" / kRepo / "openai_whisper-tiny");
  EXPECT_EQ(testing_support::readFile(tiny / "TextDecoder.mlmodelc/model.json"), "openai_whisper-tiny");
  // The rejected candidate must not be fetched at all, not merely left out of the returned path.
  EXPECT_FALSE(fs::exists(base / "models" / kRepo / "distil_whisper-tiny"));
  EXPECT_GT(reports, 0);
  EXPECT_EQ(ModelCatalog::download("base", hub()), base / "models" / kRepo / "openai_whisper-base");

  try {
    ModelCatalog::download("large-v3", hub());
    FAIL() << "a missing variant must fail";
  } catch (const WhisperError& error) {
    EXPECT_EQ(error.code(), WhisperError::Code::modelsUnavailable);
    // rfind with position 0 tests for a prefix, since the text after "in" is left open. The quoted
    // glob is that of the second search, so the error is raised after the narrower pattern has
    // failed too.
    EXPECT_EQ(error.message().rfind("No models found matching \"*openai*large-v3/*\" in ", 0), 0u)
        << error.message();
  }
}

}  // namespace
}  // namespace susurra
