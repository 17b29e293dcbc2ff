/*
 * Sets up installer tests around a local hub filled from a checkpoint on disk, with model folders
 * inside the fixture's own folder. SetUp has to run before serve, which reads fixture_, and before
 * a download, which needs the environment set here. Afterwards a test checks the hub's request log
 * and the model folder.
 */
#include "tests/tools/CheckpointHubTest.hpp"

#include <cstdlib>
#include <vector>

#include "platform/core/ConverterProcess.hpp"

namespace rivulet::testing {

namespace fs = std::filesystem;

CheckpointHubTest::CheckpointHubTest(const char* fixtureVariable, Home home)
    : fixtureVariable_(fixtureVariable), home_(home) {}

void CheckpointHubTest::SetUp() {
  // The application points the installers at its converter when it starts; so do the suites.
  platform::ConverterProcess::setDefaultCommand(QUEDRA_SOURCE_CONVERTER);
  const char* written = std::getenv(fixtureVariable_);
  // A failed assertion returns from this function only, so a derived SetUp wraps its call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_NE(written, nullptr) << "the CTest fixture sets " << fixtureVariable_;
  fixture_ = written;
  environment.set("REGISTRY_URL", hub.baseUrl())
      .set("MODEL_REGISTRY_URL", std::nullopt)
      .set("HF_TOKEN", std::nullopt)
      .set("HUGGING_FACE_HUB_TOKEN", std::nullopt)
      .set("HOME", (folder.path() / "home").string());
  if (home_ == Home::data)
    environment.set("XDG_DATA_HOME", (folder.path() / "data").string());
  else
    environment.set("XDG_CACHE_HOME", (folder.path() / "cache").string());
  // Retries would otherwise really wait; the replaced sleeper is kept for TearDown to put back.
  previousSleeper_ = RetryPolicy::setSleeper([](std::chrono::nanoseconds, std::stop_token) {});
}

void CheckpointHubTest::TearDown() { RetryPolicy::setSleeper(std::move(previousSleeper_)); }

fs::path CheckpointHubTest::models() const {
  return home_ == Home::data ? folder.path() / "data" / "Rivulet" / "Models" : folder.path() / "models";
}

std::size_t CheckpointHubTest::requestsFor(const std::string& text) const {
  std::size_t count = 0;
  // The comparison adds 0 or 1, so a request counts once however often the text occurs in its
  // path.
  for (const auto& request : hub.requests()) count += request.path.find(text) != std::string::npos;
  return count;
}

void CheckpointHubTest::serveFiles(const PublicCheckpoint& checkpoint, const fs::path& source) {
  // Listed as the hub lists stored files, so that every install checks what it fetched.
  for (const std::string& file : checkpoint.fetched()) {
    hub.addFile(checkpoint.repository, file, testing_support::readFile(source / file));
    hub.listAsStored(checkpoint.repository, file);
  }
}

void CheckpointHubTest::serve(Repo repo) {
  // With no single file named, the source is a subfolder called after the repository's last part:
  // "owner/name" reads from fixture_/name.
  for (const PublicCheckpoint& checkpoint : PublicCheckpoint::of(repo))
    serveFiles(checkpoint,
               checkpoint.file.empty() ? fixture_ / fs::path(checkpoint.repository).filename() : fixture_);
}

void CheckpointHubTest::expectMadeFromTheCheckpoint(Repo repo, const std::string& folderName) const {
  for (const PublicCheckpoint& checkpoint : PublicCheckpoint::of(repo))
    for (const std::string& file : checkpoint.fetched())
      EXPECT_EQ(hub.fileRequests(checkpoint.repository, file).size(), 1u) << file;
  EXPECT_EQ(requestsFor("RivuletLabs/"), 0u);
  // Comparing the whole listing also fails on leftover download folders, not just on a missing
  // set.
  EXPECT_EQ(testing_support::entryNames(models()), std::vector<std::string>{folderName});
}

}  // namespace rivulet::testing
