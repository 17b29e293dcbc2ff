/*
 * Drives AssetDownloader against the test hub, which serves one small JSON lexicon. Each test
 * builds a descriptor from a resolved hub address, a nested destination, a skip flag and a
 * transfer mode, then passes it to ensure with the shared session. Results are read back from
 * three places: the file on disk, the hub's request list and the log lines kept under the logger's
 * category. Data mode hands the body to a writer, file mode uses a file mover, and most tests
 * expect the same outcome from both.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/AssetDownloader.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::readFile;
using testing_support::writeFile;

constexpr const char* kRepo = "RivuletLabs/kokoro-82m-coreml";
constexpr const char* kLexicon = "us_lexicon_cache.json";

class AssetDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { env.hub.addFile(kRepo, kLexicon, R"({"hello":"h@lo"})"); }
  AssetDownloader::Descriptor descriptor(bool skipIfExists, AssetDownloader::TransferMode mode) const {
    return {"English lexicon", ModelRegistry::resolveModel(kRepo, kLexicon), destination, skipIfExists, mode};
  }
  fs::path ensure(const AssetDownloader::Descriptor& asset) {
    return AssetDownloader::ensure(asset, *HFClient::session(), logger);
  }

  // Must stay declared before destination, whose initializer reads env.folder; members are built
  // in declaration order.
  testing::HubTestEnvironment env;
  const AppLogger logger{"KokoroAneResourceDownloader"};
  const fs::path destination = env.folder / "cache" / "nested" / kLexicon;
  const AssetDownloader::TransferMode dataMode =
      AssetDownloader::DataMode{AssetDownloader::defaultDataWriter()};
  const AssetDownloader::TransferMode fileMode =
      AssetDownloader::FileMode{AssetDownloader::defaultFileMover()};
};

TEST_F(AssetDownloaderTest, FetchesIntoMissingFoldersInBothModes) {
  for (const auto& mode : {dataMode, fileMode}) {
    // The descriptor skips existing files, so without this removal the second mode would find the
    // first one's file and transfer nothing.
    fs::remove_all(env.folder / "cache");
    EXPECT_EQ(ensure(descriptor(true, mode)), destination);
    EXPECT_EQ(readFile(destination), R"({"hello":"h@lo"})");
  }
  EXPECT_EQ(env.logs.messages("KokoroAneResourceDownloader"),
            (std::vector<std::string>{
                "Downloading English lexicon\u2026", "Cached English lexicon at " + destination.string(),
                "Downloading English lexicon\u2026", "Cached English lexicon at " + destination.string()}));
}

TEST_F(AssetDownloaderTest, AnExistingDestinationIsKeptOnlyWhenAskedTo) {
  fs::create_directories(destination);  // even a folder counts
  EXPECT_EQ(ensure(descriptor(true, dataMode)), destination);
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_TRUE(env.logs.messages("KokoroAneResourceDownloader").empty());

  // The destination is still a folder here, and a plain file cannot be written over it.
  fs::remove_all(destination);
  writeFile(destination, "old");
  ensure(descriptor(false, fileMode));
  EXPECT_EQ(readFile(destination), R"({"hello":"h@lo"})");
}

TEST_F(AssetDownloaderTest, FailedAnswersAndHtmlPagesWriteNothing) {
  struct Case {
    std::string name;
    HttpFault fault;
    int status;
  };
  // The last two answers carry status 200, so the status alone cannot reject them; the body has to
  // be recognised as HTML.
  const Case cases[] = {{"missing", HttpFault::statusCode(404), 404},
                        {"html page", HttpFault::html(), 200},
                        {"html body", HttpFault::html("application/json"), 200}};
  writeFile(destination, "previous");
  for (const auto& item : cases) {
    for (const auto& mode : {dataMode, fileMode}) {
      SCOPED_TRACE(item.name);
      // Set again on each pass because a fault spoils one answer only, as the fetchData pair below
      // shows: the first call throws, the second gets the lexicon.
      env.hub.addFileFault(kRepo, kLexicon, item.fault);
      try {
        ensure(descriptor(false, mode));
        // Unlike FAIL, this does not leave the test, so the file check and the remaining cases
        // still run.
        ADD_FAILURE() << "expected an error";
      } catch (const AssetDownloader::Error& error) {
        EXPECT_EQ(error.statusCode(), item.status);
        EXPECT_EQ(std::string(error.what()), "Unexpected response (status " + std::to_string(item.status) +
                                                 ") while downloading English lexicon");
      }
      EXPECT_EQ(readFile(destination), "previous");
    }
  }
  env.hub.addFileFault(kRepo, kLexicon, HttpFault::statusCode(500));
  EXPECT_THROW(AssetDownloader::fetchData(ModelRegistry::resolveModel(kRepo, kLexicon), "lexicon",
                                          *HFClient::session(), logger),
               AssetDownloader::Error);
  EXPECT_EQ(AssetDownloader::fetchData(ModelRegistry::resolveModel(kRepo, kLexicon), "lexicon",
                                       *HFClient::session(), logger),
            R"({"hello":"h@lo"})");
}

TEST_F(AssetDownloaderTest, AWriterErrorIsRaisedWithoutTheCachedLine) {
  // The writer runs after the body has arrived, and its exception reaches the caller with its text
  // unlogged. The "Cached" line is written only once the writer has returned, so the "Downloading"
  // line stands alone.
  auto failing = AssetDownloader::DataMode{
      [](const std::string&, const fs::path&) { throw std::runtime_error("disk full"); }};
  EXPECT_THROW(ensure(descriptor(false, failing)), std::runtime_error);
  EXPECT_EQ(env.logs.messages("KokoroAneResourceDownloader"),
            (std::vector<std::string>{"Downloading English lexicon\u2026"}));
}

}  // namespace
}  // namespace rivulet
