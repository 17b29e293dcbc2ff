/*
 * Drives FileDownloader against a scripted hub and checks what reaches the disk, what the requests
 * carried and which pauses were taken. The fixture publishes one 900-byte file with a strong ETag;
 * a test queues faults for it or plants partial bytes, calls the downloader, then reads back the
 * destination, the partial file and the request log. Queued faults are used up one per request, so
 * the order of the addFileFault calls is the order of the attempts they spoil. The hub keeps its
 * log and unused faults between calls, so a test with several rounds clears the log or builds an
 * environment of its own for each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/FileDownloader.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/net/FileHash.hpp"
#include "platform/net/HttpError.hpp"
#include "platform/net/SideFiles.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using testing_support::HttpFault;
using testing_support::readFile;
using testing_support::writeFile;

constexpr const char* kRepo = "RivuletLabs/file-test";
// The folder is part of the name on purpose: the expected log lines and error texts quote this
// whole path, not just the file name.
constexpr const char* kPath = "folder/weights.bin";

class FileDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.hub.addFile(kRepo, kPath, content);
    // The quotes belong to the ETag. The same string is compared with the If-Range header and with
    // the validator file on disk.
    etag = "\"strong-tag\"";
    env.hub.setValidators(kRepo, kPath, etag, "Wed, 21 Oct 2015 07:28:00 GMT");
  }

  // The default size matches content, so a plain call passes the size check; -1 means the size is
  // unknown. No SHA-256 is set on the RemoteFile here, so the tests of the digest build their own.
  FileDownloader::Outcome ensure(std::int64_t listedSize = 900, DownloadConfig config = {},
                                 std::stop_token stop = {}) {
    return FileDownloader::ensure(
        RemoteFile{kPath, listedSize}, kRepo, destination, false, config, std::nullopt,
        [this](std::int64_t written, std::int64_t expected) {
          // The lock allows the callback to run on another thread; the tests read progress without
          // it, but only once ensure has returned.
          platform::MutexLock lock(progressMutex);
          progress.emplace_back(written, expected);
        },
        stop);
  }
  DownloadError ensureError(std::int64_t listedSize = 900, DownloadConfig config = {}) {
    return testing::thrownDownloadError([&] { ensure(listedSize, config); });
  }
  // Plants what an interrupted run leaves. A nullopt validator writes no validator file at all,
  // while a blank string writes a file with nothing usable in it; the two are separate cases for
  // the downloader.
  void leavePartial(const std::string& bytes, std::optional<std::string> validator) {
    writeFile(partial(), bytes);
    if (validator) writeFile(validatorFile(), *validator);
  }
  std::vector<testing_support::HubTestServer::Request> fileRequests() const {
    return env.hub.fileRequests(kRepo, kPath);
  }
  // Both names are appended to the full file name, giving weights.bin.partial and
  // weights.bin.partial.etag beside the destination. They must match the names the downloader
  // uses, or planted bytes would go unnoticed.
  fs::path partial() const { return fs::path(destination.string() + ".partial"); }
  fs::path validatorFile() const { return fs::path(destination.string() + ".partial.etag"); }

  // Must stay above destination, whose initializer reads env.folder: members are initialized in
  // the order they are declared.
  testing::HubTestEnvironment env;
  const std::string content = testing::patternBytes(900, 0);
  std::string etag;
  const fs::path destination = env.folder / "models" / "repo" / "folder" / "weights.bin";
  platform::Mutex progressMutex;
  // Pairs of bytes written so far and bytes expected, in the order the callback received them.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(FileDownloaderTest, DownloadsValidatesAndMovesTheFileIntoPlace) {
  env.environment.set("HF_TOKEN", "secret");
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(validatorFile()));
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer secret");
  EXPECT_FALSE(requests[0].header("range"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{900, 900}));

  // Present already (even as a folder): nothing is checked or fetched.
  EXPECT_EQ(ensure(), FileDownloader::Outcome::alreadyPresent);
  // A folder stands where the file should go. Existence alone decides, so the outcome is the same
  // as for a file.
  fs::create_directories(env.folder / "as-folder");
  EXPECT_EQ(FileDownloader::ensure(RemoteFile{kPath, 900}, kRepo, env.folder / "as-folder", false, {},
                                   std::nullopt, nullptr),
            FileDownloader::Outcome::alreadyPresent);
  // A listed size of 0 creates the file empty without a request.
  const fs::path empty = env.folder / "models" / "empty.txt";
  EXPECT_EQ(
      FileDownloader::ensure(RemoteFile{"empty.txt", 0}, kRepo, empty, false, {}, std::nullopt, nullptr),
      FileDownloader::Outcome::createdEmpty);
  EXPECT_EQ(fs::file_size(empty), 0u);
  // Still the one request of the first call, so neither the repeated call nor the one aimed at the
  // folder asked for the file again.
  EXPECT_EQ(fileRequests().size(), 1u);
}

TEST_F(FileDownloaderTest, ResumesAPartialFileWithRangeAndIfRange) {
  // The stored validator ends in a newline, yet the If-Range header below must equal the bare tag,
  // so what is read from the file has to be trimmed before it is sent.
  leavePartial(content.substr(0, 400), etag + "\n");
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("range"), "bytes=400-");
  EXPECT_EQ(requests[0].header("if-range"), etag);
  ASSERT_FALSE(progress.empty());
  // The first report already includes the 400 old bytes plus what has just arrived. Counting only
  // the new bytes would start the progress near zero.
  EXPECT_GT(progress.front().first, 400) << "the bytes on disk count from the start";
  EXPECT_EQ(progress.front().second, 900);
  EXPECT_EQ(env.downloadLogsContaining("Resuming folder/weights.bin from byte 400 (attempt 1)").size(), 1u);
}

// A server may answer a ranged request with the entire file. The old bytes must then be dropped
// and not appended to: 400 old plus 900 new bytes would make 1300. The planted bytes are all 'z',
// so any that survived would show in the comparison with content.
TEST_F(FileDownloaderTest, AWholeFileAnswerToARangedRequestStartsTheFileOver) {
  for (const bool changedValidator : {false, true}) {
    SCOPED_TRACE(changedValidator ? "If-Range no longer matches" : "the server ignores Range");
    fs::remove(destination);
    env.hub.clearRequests();
    leavePartial(std::string(400, 'z'), changedValidator ? "\"old-tag\"" : etag);
    if (!changedValidator) env.hub.addFileFault(kRepo, kPath, HttpFault::ignoringRange());
    EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
    EXPECT_EQ(readFile(destination), content);
    // Starting over needs no second request, because the answer in hand already holds the file
    // from byte 0.
    EXPECT_EQ(fileRequests().size(), 1u);
  }
}

TEST_F(FileDownloaderTest, UntrustedPartialFilesAreDeletedBeforeTheRequest) {
  // No validator file, and one with only whitespace. After trimming, the second has no more to
  // offer for If-Range than the first, so neither partial file can be resumed.
  const std::optional<std::string> validators[] = {std::nullopt, std::string(" \n\t")};
  for (const auto& validator : validators) {
    fs::remove(destination);
    env.hub.clearRequests();
    leavePartial(std::string(400, 'z'), validator);
    EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
    EXPECT_EQ(readFile(destination), content);
    ASSERT_EQ(fileRequests().size(), 1u);
    // Without a Range header the request asks for the whole file, which shows that the 400 bytes
    // were not counted as a start.
    EXPECT_FALSE(fileRequests()[0].header("range"));
  }
}

TEST_F(FileDownloaderTest, ACompletePartialFileIsUsedWithoutARequest) {
  leavePartial(content, etag);
  // The outcome is downloaded and not alreadyPresent, because the destination itself was missing;
  // the 900 partial bytes match the listed size and only have to be moved into place.
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  EXPECT_TRUE(fileRequests().empty());
  EXPECT_FALSE(fs::exists(validatorFile()));

  // Longer than listed: the size check fails, and the same attempt fetches it from zero.
  fs::remove(destination);
  leavePartial(content + std::string(50, 'z'), etag);
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  ASSERT_EQ(fileRequests().size(), 1u);
  EXPECT_FALSE(fileRequests()[0].header("range"));
  // No pause was recorded, so throwing away the 950 bytes and fetching 900 new ones did not pass
  // through the wait that follows a failed attempt.
  EXPECT_TRUE(env.pauses().empty());
}

TEST_F(FileDownloaderTest, AnUnknownSizeAlwaysResumesAndSkipsTheSizeCheck) {
  // All 900 bytes are there, but with an unknown size the downloader cannot tell. It asks for byte
  // 900 onwards, while the last byte of the file is number 899, so the range cannot be met.
  leavePartial(content.substr(0, 900), etag);
  EXPECT_EQ(ensure(-1), FileDownloader::Outcome::downloaded) << "the server answers 416 for bytes=900-";
  EXPECT_EQ(readFile(destination), content);
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("range"), "bytes=900-");
  EXPECT_FALSE(requests[1].header("range")) << "416 cleared the partial file";

  fs::remove(destination);
  env.hub.clearRequests();
  // With only 100 of the 900 bytes on disk the same open-ended range succeeds, and the first
  // request is already a resume.
  leavePartial(content.substr(0, 100), etag);
  EXPECT_EQ(ensure(-1), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(fileRequests().at(0).header("range"), "bytes=100-");
}

TEST_F(FileDownloaderTest, AnInterruptedTransferResumesWithTheBytesAlreadyOnDisk) {
  // The connection drops after 300 bytes. The retry must ask for byte 300, the first one missing,
  // since bytes 0 to 299 are on disk.
  env.hub.addFileFault(kRepo, kPath, HttpFault::cutAfter(300));
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].header("range"));
  EXPECT_EQ(requests[1].header("range"), "bytes=300-");
  // One failed attempt, one pause of a second before the next.
  EXPECT_EQ(env.pauses(), (std::vector<double>{1.0}));

  // A weak ETag and no Last-Modified leave nothing to resume against: start again.
  fs::remove(destination);
  env.hub.clearRequests();
  // If-Range may carry only a strong validator, and the empty second argument takes away the
  // Last-Modified date as a substitute.
  env.hub.setValidators(kRepo, kPath, "W/\"weak\"", "");
  env.hub.addFileFault(kRepo, kPath, HttpFault::cutAfter(300));
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  ASSERT_EQ(fileRequests().size(), 2u);
  EXPECT_FALSE(fileRequests()[1].header("range"));
}

TEST_F(FileDownloaderTest, AStalledTransferIsCancelledAndResumed) {
  DownloadConfig config;
  // A window of 0.2 s with less than one byte counts as a stall, so any single byte would keep the
  // transfer alive. The log texts below show this window as 0s because they print whole seconds.
  config.minStallBytes = 1;
  config.stallWindow = 0.2;
  env.hub.addFileFault(kRepo, kPath, HttpFault::stallAfter(300, std::chrono::seconds(3)));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ensure(900, config), FileDownloader::Outcome::downloaded);
  // The bound of 2 s lies below the 3 s the server stays quiet, so the test passes only if the
  // transfer was cut off and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(readFile(destination), content);
  ASSERT_EQ(fileRequests().size(), 2u);
  EXPECT_EQ(fileRequests()[1].header("range"), "bytes=300-");
  EXPECT_EQ(env.downloadLogsContaining(
                   "Download of folder/weights.bin stalled (<1 bytes in 0s); cancelling for retry.")
                .size(),
            1u);
  EXPECT_EQ(
      env.downloadLogsContaining("stalled (no meaningful progress for 0s); cancelled for retry.").size(), 1u);
  // Progress must not fall back when the second attempt takes over: it goes on from the 300 bytes
  // kept, not from zero.
  for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_GE(progress[i].first, progress[i - 1].first);
}

// The listing's size and SHA-256 are the file: no answer of another length or with other
// bytes reaches the destination, and a refused file leaves nothing of itself behind.
TEST_F(FileDownloaderTest, BytesOtherThanTheListedOnesNeverReachTheDestination) {
  // The inverted copy has the same length as content but differs in each byte, so the size check
  // accepts it and only the digest can tell the two apart.
  const std::string digest = platform::sha256Of(content);
  std::string inverted = content;
  for (char& byte : inverted) byte = static_cast<char>(~byte);
  // An empty listedDigest leaves the file without a SHA-256, and then its size is the only thing
  // compared.
  struct Case {
    std::string name;
    std::int64_t listedSize;
    std::string listedDigest;
    std::vector<HttpFault> faults;
    std::string partial;  // left by an earlier call, with its validator
    std::string error;    // in the description; empty when the file arrives whole
    std::size_t requests;
  };
  // A wrong size is tried on all four attempts, but a digest mismatch on a fresh download fails at
  // once. A mismatch on resumed bytes earns one fresh start: 400 good bytes joined to 500 inverted
  // ones fail the digest, and the second request fetches from byte 0. If that one is inverted too,
  // the download ends after 2 requests. A complete partial file is hashed before anything is sent,
  // so replacing it costs a single request.
  const Case cases[] = {
      {"longer than listed", 890, "", {}, "", "server sent more than the file's 890 bytes", 4},
      {"shorter than listed", 910, "", {}, "", "size mismatch (expected 910 bytes, got 900)", 4},
      {"listed size, other bytes", 900, platform::sha256Of(inverted), {}, "", "SHA-256 mismatch", 1},
      {"a resume answered with other bytes starts over once",
       900,
       digest,
       {HttpFault::invertedBytes()},
       content.substr(0, 400),
       "",
       2},
      {"other bytes again after starting over fail",
       900,
       digest,
       {HttpFault::invertedBytes(), HttpFault::invertedBytes()},
       content.substr(0, 400),
       "SHA-256 mismatch",
       2},
      {"a complete partial file of other bytes is fetched again", 900, digest, {}, inverted, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the destination, the partial file and the validator of the previous case in one
    // step, so a case begins with only what it plants itself.
    fs::remove_all(destination.parent_path());
    env.hub.clearRequests();
    if (!c.partial.empty()) leavePartial(c.partial, etag + "\n");
    // A case may not queue more faults than the requests it expects, since a fault left over would
    // spoil the next case on the same hub.
    for (const HttpFault& fault : c.faults) env.hub.addFileFault(kRepo, kPath, fault);
    RemoteFile file{kPath, c.listedSize};
    if (!c.listedDigest.empty()) file.sha256 = c.listedDigest;
    const auto run = [&] {
      return FileDownloader::ensure(file, kRepo, destination, false, {}, std::nullopt, nullptr);
    };
    if (c.error.empty()) {
      EXPECT_EQ(run(), FileDownloader::Outcome::downloaded);
      EXPECT_EQ(readFile(destination), content);
      ASSERT_EQ(fileRequests().size(), c.requests);
      // The last request is the one that delivered the file. A Range header on it would mean that
      // doubtful bytes were kept as its beginning.
      EXPECT_FALSE(fileRequests().back().header("range")) << "started over from the first byte";
    } else {
      const DownloadError error = testing::thrownDownloadError(run);
      EXPECT_NE(error.errorDescription().find(c.error), std::string::npos) << error.errorDescription();
      EXPECT_EQ(fileRequests().size(), c.requests);
      EXPECT_FALSE(fs::exists(destination));
    }
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(validatorFile()));
  }
}

// Configuration and tokenizer files are small: one listed or sent larger than a side file
// holds is refused, never handed on.
TEST_F(FileDownloaderTest, ASideFileLargerThanOneHoldsIsRefused) {
  const fs::path config = env.folder / "models" / "repo" / "config.json";
  // The hub's own copy has two bytes, so the first refusal can come only from the listed size and
  // not from anything sent.
  env.hub.addFile(kRepo, "config.json", "{}");
  const auto fetch = [&](std::int64_t listedSize) {
    return testing::thrownDownloadError([&] {
      FileDownloader::ensure(RemoteFile{"config.json", listedSize}, kRepo, config, false, {}, std::nullopt,
                             nullptr);
    });
  };
  const DownloadError listed = fetch(std::int64_t{1} << 30);
  EXPECT_EQ(listed.kind(), DownloadError::Kind::invalidArtifact);
  EXPECT_NE(listed.reason().find("listed at 1073741824 bytes"), std::string::npos) << listed.reason();
  // The listed size of 2^30 bytes is enough to refuse the file; no request is spent on it.
  EXPECT_TRUE(env.hub.fileRequests(kRepo, "config.json").empty());

  // Without a listed size, a body that never ends stops at the bound, on every attempt.
  for (int attempt = 0; attempt < 4; ++attempt)
    env.hub.addFileFault(kRepo, "config.json", HttpFault::endlessBody());
  // Size -1 gives the check on the listing nothing to compare, so the limit has to be applied
  // while the body arrives. Four faults cover the four attempts; with fewer, a later attempt would
  // fetch the two-byte file and succeed.
  const DownloadError endless = fetch(-1);
  EXPECT_EQ(endless.kind(), DownloadError::Kind::invalidArtifact);
  EXPECT_NE(endless.reason().find(std::to_string(platform::kMaxSideFileBytes)), std::string::npos)
      << endless.reason();
  EXPECT_FALSE(fs::exists(config));
  EXPECT_FALSE(fs::exists(config.string() + ".partial"));
}

// A server that sends nothing at all is named within the notice and ends its attempt at the
// silence limit, long before a stall window would; a silent server on every attempt fails
// the file after them.
TEST_F(FileDownloaderTest, ASilentServerIsNamedAndEachOfItsAttemptsEndsAtTheSilenceLimit) {
  DownloadConfig config;
  // The notice has to come due before the limit, or an attempt would end without the server having
  // been named.
  config.silenceNotice = 0.1;
  config.silenceLimit = 0.3;
  // Atomic because the notice may be raised on a thread other than the one that reads the count.
  std::atomic<int> notices{0};
  const auto fetch = [&] {
    return FileDownloader::ensure(RemoteFile{kPath, 900}, kRepo, destination, false, config, std::nullopt,
                                  nullptr, {}, [&] { ++notices; });
  };
  // The server sends 300 bytes and goes quiet for far longer than the limit. Those bytes are kept,
  // so the next request starts at byte 300.
  env.hub.addFileFault(kRepo, kPath, HttpFault::stallAfter(300, std::chrono::seconds(20)));
  EXPECT_EQ(fetch(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  EXPECT_GE(notices.load(), 1);
  ASSERT_GE(fileRequests().size(), 2u);
  EXPECT_EQ(fileRequests()[1].header("range"), "bytes=300-");

  fs::remove(destination);
  env.hub.clearRequests();
  notices = 0;
  // This time no body byte arrives on any of the four attempts, so there is nothing to resume and
  // no attempt left that could succeed.
  for (int attempt = 0; attempt < 4; ++attempt)
    env.hub.addFileFault(kRepo, kPath, HttpFault::stallAfter(0, std::chrono::seconds(20)));
  const DownloadError error = testing::thrownDownloadError([&] { fetch(); });
  EXPECT_EQ(error.kind(), DownloadError::Kind::stalled);
  EXPECT_EQ(error.window(), 0.3) << "the silence limit, not the stall window";
  EXPECT_EQ(fileRequests().size(), 4u);
  // Each of the four silent attempts raises at least one notice of its own; the notice is not
  // given just once per file.
  EXPECT_GE(notices.load(), 4);
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(FileDownloaderTest, ScriptedFaultsEndInTheirErrors) {
  struct Case {
    std::string name;
    HttpFault fault;
    DownloadError::Kind kind;
    std::string description;
    std::size_t requests;
  };
  // A 404 is final after one request, while 429, 500 and rejected bodies use up all four attempts.
  // The second HTML case declares a binary content type, so it can be caught only by looking at
  // how the body begins.
  const Case cases[] = {
      {"rate limit", HttpFault::statusCode(429), DownloadError::Kind::rateLimited,
       "Hugging Face rate limit encountered: Rate limited while downloading folder/weights.bin (HTTP 429)",
       4},
      {"missing", HttpFault::statusCode(404), DownloadError::Kind::downloadFailed,
       "Failed to download folder/weights.bin: The operation couldn\u2019t be completed. (HTTP error 404.)",
       1},
      {"server error", HttpFault::statusCode(500), DownloadError::Kind::downloadFailed,
       "Failed to download folder/weights.bin: The operation couldn\u2019t be completed. (HTTP error 500.)",
       4},
      {"html page", HttpFault::html(), DownloadError::Kind::invalidArtifact,
       "Downloaded artifact for folder/weights.bin is invalid (server returned Content-Type: text/html; "
       "charset=utf-8); refusing to cache it.",
       4},
      {"html body", HttpFault::html("application/octet-stream"), DownloadError::Kind::invalidArtifact,
       "Downloaded artifact for folder/weights.bin is invalid (response body begins with HTML markup); "
       "refusing to "
       "cache it.",
       4},
      {"wrong size", HttpFault::wrongSize(50), DownloadError::Kind::invalidArtifact,
       "Downloaded artifact for folder/weights.bin is invalid (server sent more than the file's 900 bytes); "
       "refusing to cache it.",
       4},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // A new environment for each case: the 404 uses one of its four faults, and the other three
    // would otherwise spoil the case after it.
    testing::HubTestEnvironment local;
    local.hub.addFile(kRepo, kPath, content);
    for (int i = 0; i < 4; ++i) local.hub.addFileFault(kRepo, kPath, item.fault);
    const fs::path target = local.folder / "weights.bin";
    try {
      FileDownloader::ensure(RemoteFile{kPath, 900}, kRepo, target, false, {}, std::nullopt, nullptr);
      // Records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "expected an error";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), item.kind);
      EXPECT_EQ(error.errorDescription(), item.description);
    }
    EXPECT_EQ(local.hub.fileRequests(kRepo, kPath).size(), item.requests);
    EXPECT_FALSE(fs::exists(target));
    // Only a rejected body requires the partial file to be gone; for the other kinds nothing is
    // asserted about it.
    if (item.kind == DownloadError::Kind::invalidArtifact) {
      EXPECT_FALSE(fs::exists(target.string() + ".partial")) << "a rejected body is not kept";
    }
  }
}

// A server that sends more than the file holds is stopped before the file on disk grows past
// its size (the listed one, or the bound of a file of unknown size), whether it announces
// the length or streams without one, fresh or resumed; nothing it sent is kept.
TEST_F(FileDownloaderTest, ABodyLongerThanTheFileStopsAtItsSize) {
  // 1 << 20 is 1048576 bytes. It is small enough for the endless body to reach quickly, and the
  // error text of the unknown-size case must quote this very number.
  constexpr std::int64_t kUnknownSizeBound = 1 << 20;
  struct Case {
    std::string name;
    HttpFault fault;
    std::int64_t listedSize;
    std::optional<std::string> partialBytes;
    std::int64_t bound;
  };
  // The bound is the listed size where there is one. The resumed case also expects 900 and not the
  // 500 bytes still missing, because the 400 on disk count towards the limit.
  const Case cases[] = {
      {"endless, no Content-Length", HttpFault::endlessBody(), 900, std::nullopt, 900},
      {"endless, size unknown", HttpFault::endlessBody(), -1, std::nullopt, kUnknownSizeBound},
      {"announced longer than listed", HttpFault::wrongSize(10 << 20), 900, std::nullopt, 900},
      {"resumed past the listed size", HttpFault::wrongSize(10 << 20), 900, content.substr(0, 400), 900},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    testing::HubTestEnvironment local;
    local.hub.addFile(kRepo, kPath, content);
    // With no Last-Modified date the ETag is the only validator, and it is the one written beside
    // the planted partial bytes below.
    local.hub.setValidators(kRepo, kPath, etag, "");
    for (int i = 0; i < 4; ++i) local.hub.addFileFault(kRepo, kPath, item.fault);
    const fs::path partialFile = local.folder / "weights.bin.partial";
    if (item.partialBytes) {
      writeFile(partialFile, *item.partialBytes);
      writeFile(partialFile.string() + ".etag", etag);
    }
    std::int64_t mostOnDisk = 0;
    // Calls download itself and not ensure, because the test has to set unknownSizeBound and name
    // the partial file.
    FileDownloader::Transfer transfer;
    transfer.request.url = local.hub.baseUrl() + "/" + kRepo + "/resolve/main/" + kPath;
    transfer.path = kPath;
    transfer.expectedSize = item.listedSize;
    transfer.unknownSizeBound = kUnknownSizeBound;
    transfer.partialFile = partialFile;
    transfer.onProgress = [&](std::int64_t written, std::int64_t) {
      // Takes the larger of the reported count and the real file size, so a file that outgrew its
      // report would be noticed. file_size throws when the file is missing, so the partial file
      // has to exist at each report.
      mostOnDisk = std::max({mostOnDisk, written, static_cast<std::int64_t>(fs::file_size(partialFile))});
    };
    try {
      FileDownloader::download(transfer);
      ADD_FAILURE() << "expected an error";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadError::Kind::invalidArtifact);
      EXPECT_EQ(error.reason(), "server sent more than the file's " + std::to_string(item.bound) + " bytes");
    }
    EXPECT_LE(mostOnDisk, item.bound);
    EXPECT_EQ(local.hub.fileRequests(kRepo, kPath).size(), 4u) << "each attempt is stopped alike";
    EXPECT_FALSE(fs::exists(partialFile)) << "what the server sent is not resumed";
    EXPECT_FALSE(fs::exists(partialFile.string() + ".etag"));
  }
}

TEST_F(FileDownloaderTest, ServerDelaysAndRejectedRangesAreRecoveredFrom) {
  // The three faults are met in the order they are queued: 503, 429, then 416. The fourth request
  // finds none left and gets the file.
  env.hub.addFileFault(kRepo, kPath, HttpFault::statusCode(503, "7"));
  env.hub.addFileFault(kRepo, kPath, HttpFault::statusCode(429));
  leavePartial(content.substr(0, 400), etag);
  env.hub.addFileFault(kRepo, kPath, HttpFault::statusCode(416));
  EXPECT_EQ(ensure(), FileDownloader::Outcome::downloaded);
  EXPECT_EQ(readFile(destination), content);
  // The 503 names a delay of 7 seconds, which takes the place of the first backoff. The others
  // name none and wait 2 and 4 seconds, which doubles with the attempt even though the first wait
  // was replaced.
  EXPECT_EQ(env.pauses(), (std::vector<double>{7.0, 2.0, 4.0}));
  const auto requests = fileRequests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].header("range"), "bytes=400-") << "rate limits keep the partial file";
  EXPECT_FALSE(requests[3].header("range")) << "416 cleared it";
}

TEST_F(FileDownloaderTest, OfflineAndCancelledCallsSendNothing) {
  {
    // The braces end the offline mode before the second half, so that the stop token is tested on
    // its own.
    testing::OfflineGuard offline;
    const auto error = ensureError();
    EXPECT_EQ(error.kind(), DownloadError::Kind::networkDisabled);
    EXPECT_EQ(error.operation(), "download(folder/weights.bin)");
  }
  std::stop_source stop;
  stop.request_stop();
  // The token is stopped before the call begins, which gives a CancellationError; a stop during a
  // transfer shows up as an HttpError in the next test.
  EXPECT_THROW(ensure(900, {}, stop.get_token()), CancellationError);
  EXPECT_TRUE(fileRequests().empty());
}

TEST_F(FileDownloaderTest, CancellingDuringATransferKeepsThePartialFile) {
  env.hub.addFileFault(kRepo, kPath, HttpFault::stallAfter(300, std::chrono::seconds(3)));
  std::stop_source stop;
  // Waits until the 300 bytes sent before the stall are on disk. Stopping earlier would leave a
  // shorter partial file and fail the comparison with the 300-byte prefix.
  std::thread canceller([&] {
    std::error_code missing;
    while (!(fs::exists(partial()) && fs::file_size(partial(), missing) >= 300))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  try {
    ensure(900, {}, stop.get_token());
    ADD_FAILURE() << "expected a cancellation";
  } catch (const platform::HttpError& error) {
    EXPECT_EQ(error.code(), platform::HttpError::Code::cancelled);
  }
  canceller.join();
  EXPECT_EQ(readFile(partial()), content.substr(0, 300));
  // The validator has to outlive the cancellation along with the bytes: without it a later call
  // would delete them and not resume.
  EXPECT_EQ(readFile(validatorFile()), etag);
  // A cancelled transfer is not a failed attempt, so no wait for a retry follows it.
  EXPECT_TRUE(env.pauses().empty());
}

}  // namespace
}  // namespace rivulet
