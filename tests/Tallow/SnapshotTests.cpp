/*
 * Runs HubApi::snapshot against a local test server and checks both the files it leaves and the
 * requests it makes. A snapshot asks for a file's headers, compares them with the metadata stored
 * beside the mirror, and transfers the body only when needed, through an .incomplete file. The
 * tests inject faults or change the server's validators, then count requests to tell a
 * revalidation (one HEAD) from a transfer. Offline hubs share the same folder, so what an online
 * snapshot stored decides what they accept. Server faults and settings must be in place before the
 * snapshot they are meant for.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Tallow/hub/EnvironmentError.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "Tallow/hub/HubFileDownloader.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/net/FileHash.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;
using testing::kRepo;
using testing_support::HttpFault;

const Repo kModelRepo{kRepo, RepoType::models};

// Gives each test a repository with two small JSON files and one large binary. The server and the
// base folder come from HubTest, and downloads land below base.
class SnapshotTest : public testing::HubTest {
 protected:
  void SetUp() override {
    server.addFile(kRepo, "config.json", R"({"model_type": "whisper"})");
    server.addFile(kRepo, "tokenizer.json", R"({"model": {"vocab": {}}})");
    // The size is 11 MiB plus 17 bytes, so a cut just past 10 MiB still leaves a real remainder to
    // fetch.
    weights = std::string(11 * 1024 * 1024 + 17, '\0');
    // A changing pattern lets a comparison notice shifted or repeated pieces: multiples of 7 run
    // through 256 different byte values before they repeat, while zeros would look the same at any
    // offset.
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<char>(i * 7);
    server.addFile(kRepo, "enc/weights.bin", weights);
  }
  fs::path repoFolder() const { return base / "models" / kRepo; }
  // Metadata and partial files live inside the repository folder, under the same relative paths as
  // the files they describe. Removing the repository folder therefore removes them too.
  fs::path metadataFolder() const { return repoFolder() / ".cache/huggingface/download"; }

  std::string weights;
};

TEST_F(SnapshotTest, DownloadsResumesAfterACutAndRevalidatesOffline) {
  // The first transfer breaks off after 10 * 1048576 + 5 = 10485765 bytes. The odd 5 shows that
  // the resume point is the exact byte count and not a rounded block.
  server.addFileFault(kRepo, "enc/weights.bin", HttpFault::cutAfter(10 * 1024 * 1024 + 5));
  const HubApi online = testing::makeHub(server, base, false);
  std::vector<double> fractions;
  // An empty pattern list selects every file of the repository.
  const fs::path folder = online.snapshot(
      kModelRepo, "main", {}, [&](const SnapshotProgress& p) { fractions.push_back(p.fractionCompleted()); });
  EXPECT_EQ(folder, repoFolder());
  EXPECT_EQ(testing::readFile(folder / "enc/weights.bin"), weights);
  EXPECT_EQ(testing::readFile(folder / "config.json"), R"({"model_type": "whisper"})");
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  const auto metadata = online.readDownloadMetadata(metadataFolder() / "enc/weights.bin.metadata");
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->commitHash, server.commit(kRepo));
  // Neither the HEAD nor the first transfer carries a Range header, so the single entry must come
  // from the retry.
  std::vector<std::string> ranges;
  for (const auto& request : server.fileRequests(kRepo, "enc/weights.bin")) {
    if (auto range = request.header("range")) ranges.push_back(*range);
  }
  ASSERT_EQ(ranges.size(), 1u);  // the retry continued after the bytes on disk
  EXPECT_EQ(ranges[0], "bytes=10485765-");

  // Unchanged commit: HEAD only, no body.
  server.clearRequests();
  online.snapshot(kModelRepo, "main", {});
  for (const char* path : {"config.json", "tokenizer.json", "enc/weights.bin"}) {
    EXPECT_EQ(server.fileRequests(kRepo, path).size(), 1u) << path;  // the HEAD only
  }
  EXPECT_EQ(testing::readFile(folder / "enc/weights.bin"), weights);

  // Offline: no request at all, the cache validates.
  server.clearRequests();
  // Same folder, but built as an offline hub. The server keeps running, so an empty request log
  // proves that the hub did not ask, not merely that it got no answer.
  const HubApi offline = testing::makeHub(server, base, true);
  int calls = 0;
  EXPECT_EQ(offline.snapshot(kModelRepo, "main", {"*.json"}, [&](const SnapshotProgress&) { ++calls; }),
            repoFolder());
  EXPECT_TRUE(server.requests().empty());
  // With nothing to transfer, the offline path returns the folder without reporting progress.
  EXPECT_EQ(calls, 0);
}

// Three steps that build on each other: a new commit with the same etag, lost metadata with an
// etag equal to the content's hash, and altered content checked offline. The last step relies on
// the metadata the second one wrote.
TEST_F(SnapshotTest, CommitChangeRevalidatesByEtagOrContentHash) {
  const HubApi hub = testing::makeHub(server, base, false);
  hub.snapshot(kModelRepo, "main", {"config.json"});
  // The stored commit no longer matches, so the metadata alone cannot settle the question. The
  // HEAD shows an unchanged etag, which is enough to keep the file and record the new commit.
  server.setCommit(kRepo, std::string(40, 'b'));
  server.clearRequests();
  hub.snapshot(kModelRepo, "main", {"config.json"});
  EXPECT_EQ(hub.readDownloadMetadata(metadataFolder() / "config.json.metadata")->commitHash,
            std::string(40, 'b'));
  EXPECT_EQ(server.fileRequests(kRepo, "config.json").size(), 1u);  // the HEAD only: same etag

  // Metadata lost, SHA-256 etag equal to the content: no download, metadata written.
  const std::string sha = HubApi::computeFileHash(repoFolder() / "config.json");
  // The etag is sent in quotes, as HTTP requires, but stored without them, so that it can be
  // compared directly with a computed hash.
  server.setValidators(kRepo, "config.json", "\"" + sha + "\"", "");
  // Without metadata there is no earlier etag to compare. The local file has to be hashed and
  // matched against the server's digest to avoid a second download.
  fs::remove(metadataFolder() / "config.json.metadata");
  server.clearRequests();
  hub.snapshot(kModelRepo, "main", {"config.json"});
  EXPECT_EQ(server.fileRequests(kRepo, "config.json").size(), 1u);
  EXPECT_EQ(hub.readDownloadMetadata(metadataFolder() / "config.json.metadata")->etag, sha);

  // Changed bytes under a digest etag fail offline.
  testing::writeFile(repoFolder() / "config.json", "{}");
  const HubApi offline = testing::makeHub(server, base, true);
  try {
    offline.snapshot(kModelRepo, "main", {"config.json"});
    FAIL();
  } catch (const EnvironmentError& error) {
    EXPECT_EQ(std::string(error.what()), "File integrity check failed: Hash mismatch for config.json");
  }
}

// Each write takes the local folder one step further, so the four messages appear in the order of
// the checks: no folder, no files, no matching files, no metadata. The steps cannot be reordered
// without changing the messages.
TEST_F(SnapshotTest, OfflineFailures) {
  const HubApi offline = testing::makeHub(server, base, true);
  // Returns the error text of one offline snapshot. A snapshot that succeeds yields "no error",
  // which none of the expectations accept.
  const auto message = [&](const std::vector<std::string>& globs) {
    try {
      offline.snapshot(kModelRepo, "main", globs);
    } catch (const EnvironmentError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message({}), "Offline mode error: Repository not available locally");
  // This creates the repository folder, but only with something in its metadata part. Such entries
  // must not count as downloaded files.
  testing::writeFile(metadataFolder() / "x.metadata", "x");
  EXPECT_EQ(message({}), "Offline mode error: No files available locally for this repository");
  testing::writeFile(repoFolder() / "sub/model.bin", "x");
  EXPECT_EQ(message({"*.json"}),
            "Offline mode error: No files matching the requested patterns are available locally");
  // The message gives the last part of the path, model.bin, and not sub/model.bin.
  EXPECT_EQ(message({}), "Offline mode error: Metadata not available for model.bin");
}

// Both a listed file name and an etag become parts of local paths, the etag through the name of
// the .incomplete file. Either could lead out of the repository folder with "..", so both must be
// refused before anything is written.
TEST_F(SnapshotTest, UntrustedNamesAndEtagsWriteNothingOutsideTheCache) {
  server.addFile(kRepo, "../escape.bin", "evil");
  const HubApi hub = testing::makeHub(server, base, false);
  EXPECT_THROW(hub.snapshot(kModelRepo, "main", {"../*"}), HubClientError);
  // This is where "../escape.bin" ends up when resolved from the repository folder.
  EXPECT_FALSE(fs::exists(base / "models/Org/escape.bin"));

  server.setValidators(kRepo, "config.json", "\"../../../../escape\"", "");
  try {
    hub.snapshot(kModelRepo, "main", {"config.json"});
    FAIL();
  } catch (const EnvironmentError& error) {
    EXPECT_EQ(error.code(), EnvironmentError::Code::invalidMetadataError);
  }
  EXPECT_FALSE(fs::exists(repoFolder() / "config.json"));
  std::size_t outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    // rfind with position 0 tests only for a prefix. The sum counts regular files whose path does
    // not start with the repository folder; directories are left out, since creating parents is
    // harmless.
    outside += entry.path().string().rfind(repoFolder().string(), 0) != 0 && entry.is_regular_file();
  }
  EXPECT_EQ(outside, 0u);
}

TEST_F(SnapshotTest, ATransferThatNeverCompletesIsAFailureWithoutMetadata) {
  // One fault for each transfer. After six broken transfers the snapshot has to give up; a seventh
  // would meet no fault and succeed, so the test also pins the number of tries.
  for (int i = 0; i < 6; ++i) server.addFileFault(kRepo, "config.json", HttpFault::cutAfter(3));
  const HubApi hub = testing::makeHub(server, base, false);
  EXPECT_THROW(hub.snapshot(kModelRepo, "main", {"config.json"}), platform::HttpError);
  EXPECT_FALSE(fs::exists(metadataFolder() / "config.json.metadata"));
  EXPECT_FALSE(fs::exists(repoFolder() / "config.json"));
  EXPECT_EQ(server.fileRequests(kRepo, "config.json").size(), 7u);  // the HEAD and six cut bodies
}

// A stored file's entity tag is its SHA-256 and its linked size the file's: bytes of another
// length or content never reach the mirror, and a refused file leaves nothing of itself.
TEST_F(SnapshotTest, BytesOtherThanTheHubNamesNeverReachTheMirror) {
  const std::string path = "enc/weights.bin";
  const std::string digest = platform::sha256Of(weights);
  const auto size = static_cast<std::int64_t>(weights.size());
  // The first three cases start with no local bytes and fail on their first transfer. The last two
  // start from a partial file, where a wrong hash may come from mixing old and new bytes, so one
  // fresh transfer is allowed before the mismatch becomes an error.
  struct Case {
    std::string name;
    std::int64_t linkedSize;
    std::string etag;
    int invertedAnswers;   // answers, from the first, whose bytes are inverted
    // 4 << 20 is 4 MiB. The bytes are a true prefix of the file, so only the inverted answer that
    // follows them can spoil the hash.
    std::int64_t partial;  // bytes of the file an earlier run left
    std::string error;     // in the message; empty when the file arrives whole
    std::size_t transfers;
  };
  const Case cases[] = {
      {"longer than the hub says", size - 10, digest, 0, 0, "unexpectedError", 1},
      {"shorter than the hub says", size + 10, digest, 0, 0, "unexpectedError", 1},
      {"the hub's size, other bytes", size, platform::sha256Of("other"), 0, 0,
       "Hash mismatch for weights.bin", 1},
      {"a resume answered with other bytes starts over once", size, digest, 1, 4 << 20, "", 2},
      {"other bytes again after starting over fail", size, digest, 2, 4 << 20,
       "Hash mismatch for weights.bin", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the mirror, metadata and partial files of the previous case; a finished file left
    // behind would let the next case pass without a transfer.
    fs::remove_all(repoFolder());
    server.clearRequests();
    server.setValidators(kRepo, path, c.etag, "");
    // The announced size can differ from the body's real length, here by 10 bytes either way. The
    // etag stays the true digest in those cases, so the size is what disagrees.
    server.setLinked(kRepo, path, true, std::to_string(c.linkedSize));
    for (int i = 0; i < c.invertedAnswers; ++i) server.addFileFault(kRepo, path, HttpFault::invertedBytes());
    // The partial file's name contains the etag, so only bytes fetched for the same content are
    // resumed. The test must build the name the same way, or its prepared bytes would be ignored.
    const fs::path incomplete = metadataFolder() / (path + "." + c.etag + ".incomplete");
    if (c.partial > 0) testing::writeFile(incomplete, weights.substr(0, static_cast<std::size_t>(c.partial)));
    const HubApi hub = testing::makeHub(server, base, false);
    if (c.error.empty()) {
      hub.snapshot(kModelRepo, "main", {"enc/*"});
      EXPECT_EQ(testing::readFile(repoFolder() / path), weights);
    } else {
      try {
        hub.snapshot(kModelRepo, "main", {"enc/*"});
        ADD_FAILURE() << "the file must be refused";
      } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      }
      EXPECT_FALSE(fs::exists(repoFolder() / path));
      EXPECT_FALSE(fs::exists(metadataFolder() / (path + ".metadata")));
    }
    // Holds for both outcomes: success moves the partial file into place, refusal discards it.
    EXPECT_FALSE(fs::exists(incomplete));
    EXPECT_EQ(server.fileRequests(kRepo, path).size(), c.transfers + 1) << "the HEAD and the transfers";
  }
}

// The announced size is 2^30 bytes while the server's config.json is tiny. The refusal must
// therefore come from the announced number, before any body is requested.
TEST_F(SnapshotTest, ASideFileLargerThanOneHoldsIsRefusedBeforeItsTransfer) {
  server.setLinked(kRepo, "config.json", true, "1073741824");
  const HubApi hub = testing::makeHub(server, base, false);
  try {
    hub.snapshot(kModelRepo, "main", {"config.json"});
    FAIL() << "a gigabyte config.json must be refused";
  } catch (const HubClientError& error) {
    EXPECT_NE(std::string(error.what()).find("config.json is listed at 1073741824 bytes"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(server.fileRequests(kRepo, "config.json").size(), 1u);  // the HEAD only
  EXPECT_FALSE(fs::exists(repoFolder() / "config.json"));
}

TEST_F(SnapshotTest, MissingServerFieldsAreInvalidMetadata) {
  // An empty commit means the server's answer lacks a field that the metadata needs, so the
  // snapshot must stop instead of storing an incomplete record.
  server.setCommit(kRepo, "");
  const HubApi hub = testing::makeHub(server, base, false);
  try {
    hub.snapshot(kModelRepo, "main", {"config.json"});
    FAIL();
  } catch (const EnvironmentError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Invalid metadata: File metadata must have been retrieved from server");
  }
}

TEST_F(SnapshotTest, CancellationRaisesAndNoMetadataIsWritten) {
  // The server sends 1000 bytes and then stays silent for five seconds. The stop after 200 ms thus
  // arrives in the middle of a transfer, where no incoming data would wake the reader.
  server.addFileFault(kRepo, "enc/weights.bin", HttpFault::stallAfter(1000, std::chrono::milliseconds(5000)));
  const HubApi hub = testing::makeHub(server, base, false);
  std::stop_source stop;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  EXPECT_THROW(hub.snapshot(kModelRepo, "main", {"enc/*"}, {}, stop.get_token()),
               platform::CancellationError);
  // Must run before the test ends, because destroying a thread that is still joinable terminates
  // the process. EXPECT_THROW does not leave the test on failure, so this line is reached either
  // way.
  canceller.join();
  EXPECT_FALSE(fs::exists(metadataFolder() / "enc/weights.bin.metadata"));
  EXPECT_FALSE(fs::exists(repoFolder() / "enc/weights.bin"));
}

// Stopped before the file listing answers: the listing's cancelled request is the caller's
// cancellation too, not a failed download.
TEST_F(SnapshotTest, ACancelledListingIsACancellation) {
  const HubApi hub = testing::makeHub(server, base, false);
  std::stop_source stop;
  // The stop is requested before the call, so the first request already meets it and no timing is
  // involved.
  stop.request_stop();
  EXPECT_THROW(hub.snapshot(kModelRepo, "main", {"enc/*"}, {}, stop.get_token()),
               platform::CancellationError);
  EXPECT_FALSE(fs::exists(repoFolder() / "enc/weights.bin"));
}

// Four snapshots share one hub and want the same file. If their transfers overlapped, they would
// write to the same partial file, so the server's peak of concurrent transfers must stay at one.
TEST_F(SnapshotTest, TwoJobsOnOneFileRunOneAfterTheOther) {
  const HubApi hub = testing::makeHub(server, base, false);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      try {
        hub.snapshot(kModelRepo, "main", {"enc/*"});
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.maxConcurrentFileTransfers(), 1);
  EXPECT_EQ(testing::readFile(repoFolder() / "enc/weights.bin"), weights);
}

// Online, a pattern that matches nothing is no error: the folder is returned and progress is
// reported once with a total of 0. Offline, the same situation throws.
TEST_F(SnapshotTest, EmptyListingReportsOnceWithNoFiles) {
  const HubApi hub = testing::makeHub(server, base, false);
  std::vector<std::int64_t> totals;
  EXPECT_EQ(hub.snapshot(kModelRepo, "main", {"*.none"},
                         [&](const SnapshotProgress& p) { totals.push_back(p.totalUnitCount()); }),
            repoFolder());
  EXPECT_EQ(totals, std::vector<std::int64_t>{0});
}

}  // namespace
}  // namespace tallow
