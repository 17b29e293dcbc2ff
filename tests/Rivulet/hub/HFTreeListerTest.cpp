/*
 * Runs HFTreeLister against the test hub and checks both the files it returns and the requests and
 * warnings it leaves behind. The fixture fills one small repository, each test then bends the
 * hub's answers through page sizes, faults, listed sizes or digests, and the lister walks the
 * folders through the normal HFClient session. Failures must surface as a DownloadError whose kind
 * tells a rate limit, a markup page, a malformed listing and offline mode apart. Faults have to be
 * set before the listing starts, since the walk happens inside the call.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "platform/net/FileHash.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

using testing_support::HttpFault;

constexpr const char* kRepo = "RivuletLabs/tree-test";

// Each test gets a new instance, and so a new hub and log capture. Faults and recorded requests
// cannot leak from one test to the next.
class HFTreeListerTest : public ::testing::Test {
 protected:
  // The root holds one file and two folders, and sub holds a further folder, so the tree covers
  // both paging and nesting. The expected sizes in the tests are the lengths of these contents,
  // for example 7 for the weights.
  void SetUp() override {
    env.hub.addFile(kRepo, "config.json", "{}");
    env.hub.addFile(kRepo, "Encoder.mlmodelc/model.pt", "weights");
    env.hub.addFile(kRepo, "Encoder.mlmodelc/model.json", "{}");
    env.hub.addFile(kRepo, "sub/deep/a.bin", "aaaa");
    env.hub.addFile(kRepo, "sub/b.bin", "bb");
  }
  // A null predicate is replaced by one that accepts everything, so leaving it out walks the whole
  // subtree under the folder.
  std::vector<RemoteFile> list(std::string_view folder, HFTreeLister::IncludePredicate include = nullptr) {
    if (!include) include = [](const std::string&, bool) { return true; };
    return HFTreeLister::listTree(kRepo, folder, include, HFTreeLister::fetch(HFClient::session()));
  }
  // Hands back the error that the listing throws, so one test can examine several failures in
  // turn.
  DownloadError listingError(std::string_view folder) {
    return testing::thrownDownloadError([&] { list(folder); });
  }

  testing::HubTestEnvironment env;
};

TEST_F(HFTreeListerTest, ListsFilesDepthFirstThroughAcceptedFoldersAndPages) {
  // The root has three entries, so a page size of 2 makes its listing span two pages.
  env.hub.setPageSize(2);
  // The predicate turns down just the folder sub/deep. Its file a.bin is then absent from the
  // result although files themselves are accepted.
  const auto files =
      list("", [](const std::string& path, bool isFolder) { return !isFolder || path != "sub/deep"; });
  // Contents of a folder appear at the folder's own place in the order, which is why both Encoder
  // files precede config.json.
  EXPECT_EQ(files, (std::vector<RemoteFile>{{"Encoder.mlmodelc/model.json", 2},
                                            {"Encoder.mlmodelc/model.pt", 7},
                                            {"config.json", 2},
                                            {"sub/b.bin", 2}}));
  const auto requests = env.hub.requests();
  EXPECT_EQ(requests.front().path, "/api/models/RivuletLabs/tree-test/tree/main");
  bool listedFolder = false;
  for (const auto& request : requests)
    listedFolder |= request.path == "/api/models/RivuletLabs/tree-test/tree/main/sub";
  EXPECT_TRUE(listedFolder);

  // Paths stay relative to the repository root even when the walk starts in a subfolder.
  EXPECT_EQ(list("sub"), (std::vector<RemoteFile>{{"sub/b.bin", 2}, {"sub/deep/a.bin", 4}}));
}

TEST_F(HFTreeListerTest, AFolderWhosePagesLoopIsListedOnceWithAWarning) {
  // A page must be smaller than the folder's two entries, or there would be no cursor to repeat.
  env.hub.setPageSize(1);
  env.hub.addListingFault(kRepo, "sub", HttpFault::loopingPages());
  const auto files = list("sub", [](const std::string&, bool isFolder) { return !isFolder; });
  EXPECT_EQ(files, (std::vector<RemoteFile>{{"sub/b.bin", 2}}));
  const auto warnings = env.logs.messages("HFTreeLister");
  ASSERT_EQ(warnings.size(), 1u);
  // The cursor's text sits between these two fragments, so the message is matched in pieces.
  EXPECT_NE(warnings[0].find("Pagination cursor for sub repeats "), std::string::npos);
  EXPECT_NE(warnings[0].find("; stopping after 2 page(s)."), std::string::npos);
}

TEST_F(HFTreeListerTest, RefusesRateLimitsMarkupAndBodiesOfTheWrongShape) {
  // The fault lies one level below the requested folder, and the message must name the folder that
  // failed, not the one asked for.
  env.hub.addListingFault(kRepo, "sub/deep", HttpFault::statusCode(429));
  auto error = listingError("sub");
  EXPECT_EQ(error.kind(), DownloadError::Kind::rateLimited);
  EXPECT_EQ(error.message(), "Rate limited while listing files in sub/deep (HTTP 429)");

  env.hub.addListingFault(kRepo, "", HttpFault::statusCode(503));
  // A 503 is treated like a 429, and for the root the message leaves out the folder part.
  EXPECT_EQ(listingError("").message(), "Rate limited while listing files (HTTP 503)");

  // The listing of sub must be read before sub/deep can be discovered, so this answer is met
  // first.
  env.hub.addListingFault(kRepo, "sub", HttpFault::html());
  error = listingError("sub");
  EXPECT_EQ(error.kind(), DownloadError::Kind::htmlErrorResponse);
  EXPECT_EQ(error.snippet().rfind("<!DOCTYPE html>", 0), 0u);

  // The body is valid JSON, so the markup check lets it through and the wrong shape is what gets
  // refused.
  error = listingError("missing-folder");  // a 404 with a JSON object
  EXPECT_EQ(error.kind(), DownloadError::Kind::invalidResponse);
}

TEST_F(HFTreeListerTest, AnEndlessListingIsRefusedAtThePageBound) {
  env.hub.addListingFault(kRepo, "sub", HttpFault::endlessBody());
  EXPECT_EQ(listingError("").kind(), DownloadError::Kind::invalidResponse);
  const auto warnings = env.logs.messages("HFTreeLister");
  ASSERT_EQ(warnings.size(), 1u);
  // The limit is 64 * 1024 * 1024 = 67108864 bytes. The walk began at the root, yet the warning
  // points at sub.
  EXPECT_NE(warnings[0].find("/tree/main/sub is longer than 67108864 bytes; refusing it."), std::string::npos)
      << warnings[0];
}

TEST_F(HFTreeListerTest, SizesAndUnsafePathsFromTheServer) {
  // With no size in the listing the file is kept and reported as -1, meaning unknown.
  env.hub.setListedSize(kRepo, "config.json", std::nullopt);
  const auto files = list("", [](const std::string&, bool isFolder) { return !isFolder; });
  EXPECT_EQ(files, (std::vector<RemoteFile>{{"config.json", -1}}));

  for (const std::string bad : {"../escape.bin", "/etc/passwd", "a//b.bin", "a/./b.bin"}) {
    // A separate hub for each path ensures that the error comes from that path and not from one
    // tried earlier.
    testing::HubTestEnvironment local;
    local.hub.addFile(kRepo, bad, "x");
    try {
      HFTreeLister::listTree(
          kRepo, "", [](const std::string&, bool) { return true; }, HFTreeLister::fetch(HFClient::session()));
      // This records the failure without leaving the loop, so the remaining paths are still tried.
      ADD_FAILURE() << bad << " should be refused";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadError::Kind::invalidResponse) << bad;
    }
  }
}

TEST_F(HFTreeListerTest, ImpossibleSizesAreABrokenListing) {
  // An explicit -1 is refused, unlike a size that is left out. The accepted 2^40 below and the
  // refused 2^49 here bracket the upper limit.
  for (const std::int64_t size : {std::int64_t{-1}, std::int64_t{1} << 49, INT64_MAX}) {
    env.hub.setListedSize(kRepo, "sub/b.bin", size);
    EXPECT_EQ(listingError("").kind(), DownloadError::Kind::invalidResponse) << size;
  }
  env.hub.setListedSize(kRepo, "sub/b.bin", std::int64_t{1} << 40);
  EXPECT_NO_THROW(list(""));
}

TEST_F(HFTreeListerTest, AStoredFileCarriesItsListedDigestAndABrokenDigestIsABrokenListing) {
  const std::string digest = platform::sha256Of("bb");
  env.hub.listAsStored(kRepo, "sub/b.bin");
  // Only the file listed as stored carries a digest; its neighbour is returned without one.
  EXPECT_EQ(list("sub"), (std::vector<RemoteFile>{{"sub/b.bin", 2, digest}, {"sub/deep/a.bin", 4}}));

  // A digest the fetch could never match is refused with the listing, not at the end of a download.
  for (const std::string bad :
       {std::string("0"), digest.substr(1), "A" + digest.substr(1), digest + "0", std::string(64, 'g')}) {
    // The values are one digit, 63 digits, 64 with an uppercase first letter, 65 digits, and 64
    // characters that are not hexadecimal.
    env.hub.setListedSha256(kRepo, "sub/b.bin", bad);
    EXPECT_EQ(listingError("sub").kind(), DownloadError::Kind::invalidResponse) << bad;
  }
}

TEST_F(HFTreeListerTest, OfflineFailsBeforeAnyRequest) {
  testing::OfflineGuard offline;
  const auto error = listingError("sub");
  EXPECT_EQ(error.kind(), DownloadError::Kind::networkDisabled);
  // The error names the request that would have been made, while the empty request list shows that
  // it never left.
  EXPECT_EQ(error.operation(), "listTree(/api/models/RivuletLabs/tree-test/tree/main/sub)");
  EXPECT_TRUE(env.hub.requests().empty());
}

}  // namespace
}  // namespace rivulet
