/*
 * Covers the network side of HubApi: where the token and endpoint come from, how statuses and
 * transport failures turn into errors, file listing, metadata from HEAD answers, and redirects.
 * The request tests share a local server with three files in one repository; faults are queued on
 * it before a call, and its request log is read afterwards to see what was really sent. Where a
 * redirect leads elsewhere, a second server shows whether the client went there and whether the
 * token went along.
 */
#include <gtest/gtest.h>

#include "Tallow/hub/HubApi.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "platform/net/HttpError.hpp"
#include "tests/Tallow/HubTestSupport.hpp"

namespace tallow {
namespace {
namespace fs = std::filesystem;
using testing::kRepo;
using testing_support::HttpFault;
using testing_support::HubTestServer;
using testing_support::ScopedEnvironment;

TEST(HubTokenTest, SourcesInOrder) {
  // Serves as HOME in each case, so a token in the real home directory cannot affect the result.
  const testing_support::TemporaryDirectory home;
  const fs::path hfHome = home / "hf-home";
  // Only this file ends with a line feed, to show that the content is returned untrimmed.
  testing::writeFile(home / "token-file", "from-path\n");
  testing::writeFile(hfHome / "token", "from-hf-home");
  testing::writeFile(home / ".cache/huggingface/token", "from-cache");
  testing::writeFile(home / ".huggingface/token", "from-dot");

  struct Case {
    const char* name;
    std::optional<std::string> hfToken, hubToken, tokenPath, hfHomeValue;
    bool cacheFile, dotFile;
    std::optional<std::string> expected;
  };
  // The order of the cases matters: files removed for one case are not put back, so cases that
  // need the cache file or the dot file must come before those that do without.
  const Case cases[] = {
      {"HF_TOKEN first", "a", "b", {}, {}, true, true, "a"},
      {"empty HF_TOKEN passed over", "", "b", {}, {}, true, true, "b"},
      {"token file untrimmed", {}, {}, (home / "token-file").string(), {}, true, true, "from-path\n"},
      {"missing token file passed over",
       {},
       {},
       (home / "missing").string(),
       hfHome.string(),
       true,
       true,
       "from-hf-home"},
      {"cache file", {}, {}, {}, {}, true, true, "from-cache"},
      {"dot file", {}, {}, {}, {}, false, true, "from-dot"},
      {"nothing", {}, {}, {}, {}, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env;
    env.set("HOME", home.path().string());
    // A field left empty unsets the variable, while an empty string sets it to nothing. The second
    // case needs the difference: HF_TOKEN is set but empty, and the search goes on to the next
    // variable.
    env.set("HF_TOKEN", c.hfToken);
    env.set("HUGGING_FACE_HUB_TOKEN", c.hubToken);
    env.set("HF_TOKEN_PATH", c.tokenPath);
    env.set("HF_HOME", c.hfHomeValue);
    if (!c.cacheFile) fs::remove(home / ".cache/huggingface/token");
    if (!c.dotFile) fs::remove(home / ".huggingface/token");
    EXPECT_EQ(HubApi::hfTokenFromEnv(), c.expected) << c.name;
  }
}

TEST(HubTokenTest, EndpointAndTokenLine) {
  ScopedEnvironment env;
  // Unlike an empty token variable, an empty endpoint is taken as given; only an unset one falls
  // back to the default.
  env.set("HF_ENDPOINT", "");
  EXPECT_EQ(HubApi::hfEndpointFromEnv(), "");
  env.set("HF_ENDPOINT", std::nullopt);
  EXPECT_EQ(HubApi::hfEndpointFromEnv(), "https://huggingface.co");

  env.set("CI_DISABLE_NETWORK_MONITOR", "1");
  ::testing::internal::CaptureStdout();
  HubApi::Options options;
  options.hfToken = "";
  // The constructor itself prints the line, even though the token is empty. The value "1" does not
  // silence it, but "true" does, as the second hub shows.
  HubApi hub(options);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\u2705 got token\n");
  env.set("CI_DISABLE_NETWORK_MONITOR", "true");
  ::testing::internal::CaptureStdout();
  HubApi quiet(options);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

class HubRequestTest : public testing::HubTest {
 protected:
  void SetUp() override {
    server.addFile(kRepo, "config.json", "{}");
    // Ten bytes, a size the redirect test uses to recognise this file's answer; config.json has
    // two.
    server.addFile(kRepo, "sub/model.bin", "0123456789");
    server.addFile(kRepo, "tokenizer.json", "{}");
  }
  std::string fileUrl(const std::string& path) const {
    return server.baseUrl() + "/" + kRepo + "/resolve/main/" + path;
  }
};

TEST_F(HubRequestTest, StatusTableForGetAndHead) {
  const HubApi hub = testing::makeHub(server, base);
  struct Case {
    int status;
    HubClientError::Code code;
    std::string text;
  };
  // 401 and 403 share one code and one text. 404 names the file, and the other statuses keep their
  // number in the message.
  const Case cases[] = {
      {401, HubClientError::Code::authorizationRequired,
       "Authentication required. Please provide a valid Hugging Face token."},
      {403, HubClientError::Code::authorizationRequired,
       "Authentication required. Please provide a valid Hugging Face token."},
      {404, HubClientError::Code::fileNotFound, "File not found: config.json"},
      {500, HubClientError::Code::httpStatusCode, "HTTP error with status code: 500"},
      {418, HubClientError::Code::httpStatusCode, "HTTP error with status code: 418"},
  };
  for (const auto& c : cases) {
    // A fault is used up by one request, so each case queues one for the GET and a separate one
    // for the HEAD. The plain GET after the loop succeeds because none is left.
    server.addFileFault(kRepo, "config.json", HttpFault::statusCode(c.status));
    try {
      hub.httpGet(fileUrl("config.json"));
      ADD_FAILURE() << c.status;
    } catch (const HubClientError& error) {
      EXPECT_EQ(error.code(), c.code) << c.status;
      EXPECT_EQ(std::string(error.what()), c.text);
    }
    server.addHeadFault(kRepo, "config.json", HttpFault::statusCode(c.status));
    try {
      hub.httpHead(fileUrl("config.json"));
      ADD_FAILURE() << c.status;
    } catch (const HubClientError& error) {
      EXPECT_EQ(error.code(), c.code) << c.status;
    }
  }
  EXPECT_EQ(hub.httpGet(fileUrl("config.json")).body, "{}");
}

TEST_F(HubRequestTest, TransportFailuresOfGetBecomeDownloadErrors) {
  HubApi::Options options;
  // Nothing is expected to listen on this loopback port, so the connection fails before there is
  // an HTTP status.
  options.endpoint = "http://127.0.0.1:1";
  options.hfToken = "";
  const HubApi hub(options);
  try {
    hub.httpGet("http://127.0.0.1:1/x");
    FAIL();
  } catch (const HubClientError& error) {
    EXPECT_EQ(error.code(), HubClientError::Code::downloadError);
    // Looking for the prefix at position 0 only is a starts-with test; the rest of the text
    // depends on the transport failure.
    EXPECT_EQ(std::string(error.what()).rfind("Download failed: ", 0), 0u);
  }
  // HEAD does not wrap the failure, so callers of httpHead must be ready for HttpError as well.
  EXPECT_THROW(hub.httpHead("http://127.0.0.1:1/x"), platform::HttpError);
}

TEST_F(HubRequestTest, TokenIsSentOnlyWhenNotEmpty) {
  testing::makeHub(server, base, std::nullopt, std::string("secret")).httpGet(fileUrl("config.json"));
  testing::makeHub(server, base, std::nullopt, std::string("")).httpGet(fileUrl("config.json"));
  // The server lists requests in the order they came, so the first belongs to the hub with a
  // token.
  const auto requests = server.fileRequests(kRepo, "config.json");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer secret");
  EXPECT_EQ(requests[1].header("authorization"), std::nullopt);
}

TEST_F(HubRequestTest, ListingWithGlobUnion) {
  const HubApi hub = testing::makeHub(server, base);
  const Repo repo{kRepo, RepoType::models};
  EXPECT_EQ(hub.getFilenames(repo, "main", {}),
            (std::vector<std::string>{"config.json", "sub/model.bin", "tokenizer.json"}));
  // config.json matches both patterns but must appear once. Sorting keeps the check independent of
  // the order in which matches are joined.
  auto both = hub.getFilenames(repo, "main", {"*.json", "config.*"});
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<std::string>{"config.json", "tokenizer.json"}));
  EXPECT_TRUE(hub.getFilenames(repo, "main", {"*.txt"}).empty());
  try {
    hub.getFilenames(repo, "v9", {});
    FAIL();
  } catch (const HubClientError& error) {
    EXPECT_EQ(error.code(), HubClientError::Code::fileNotFound);
    // For an unknown revision the payload is the revision, not a file name.
    EXPECT_EQ(error.payload(), "v9");
  }
}

TEST_F(HubRequestTest, MetadataFromHeadHeaders) {
  const HubApi hub = testing::makeHub(server, base);
  // The weak marker W/ and the quotes are both stripped, which leaves abc.
  server.setValidators(kRepo, "config.json", "W/\"abc\"", "");
  FileMetadata plain = hub.getFileMetadata(fileUrl("config.json"));
  EXPECT_EQ(plain.commitHash, server.commit(kRepo));
  EXPECT_EQ(plain.etag, "abc");
  EXPECT_EQ(plain.size, 2);
  // With no redirect the location is the address that was asked for.
  EXPECT_EQ(plain.location, fileUrl("config.json"));

  server.setValidators(kRepo, "sub/model.bin", "\"plain\"", "");
  // The linked size takes precedence over the length of the file, which is 10.
  server.setLinked(kRepo, "sub/model.bin", true, "777");
  FileMetadata linked = hub.getFileMetadata(fileUrl("sub/model.bin"));
  EXPECT_EQ(linked.etag, "plain");
  EXPECT_EQ(linked.size, 777);

  server.setLinked(kRepo, "sub/model.bin", true, "7x7");  // unreadable: no fallback to Content-Length
  EXPECT_EQ(hub.getFileMetadata(fileUrl("sub/model.bin")).size, std::nullopt);

  // A pair of quotes with nothing between gives an empty etag, not a missing one; only an absent
  // header stays absent. An empty commit, however, counts as missing.
  server.setValidators(kRepo, "config.json", "\"\"", "");
  server.setCommit(kRepo, "");
  FileMetadata bare = hub.getFileMetadata(fileUrl("config.json"));
  EXPECT_EQ(bare.etag, "");
  EXPECT_EQ(bare.commitHash, std::nullopt);
  EXPECT_EQ(HubApi::normalizeEtag(std::nullopt), std::nullopt);
}

TEST_F(HubRequestTest, HeadFollowsOnlyRelativeRedirectsOnTheFirstHost) {
  // A second server on its own port. It has the target file, so a client that wrongly followed the
  // absolute redirect would get a good answer and show up in the request log.
  HubTestServer storage;
  storage.addFile(kRepo, "sub/model.bin", "stored");
  const std::string stored = "http://localhost:" + std::to_string(storage.loopback().port()) + "/" + kRepo +
                             "/resolve/main/sub/model.bin?signed=1";
  struct Case {
    std::string location;
    bool followed;
    std::string metadataLocation;
  };
  const std::string rooted = std::string("/") + kRepo + "/resolve/main/sub/model.bin";
  // Only a location starting with a slash is followed, and it is resolved against the first host
  // with its query kept. The third case is relative but has no leading slash, so it is not
  // followed and its raw text becomes the location.
  for (const Case& c : {Case{rooted + "?x=1&y=2", true, fileUrl("sub/model.bin") + "?x=1&y=2"},
                        Case{rooted, true, fileUrl("sub/model.bin")},
                        Case{"sub/model.bin", false, "sub/model.bin"}, Case{stored, false, stored}}) {
    SCOPED_TRACE(c.location);
    server.clearRequests();
    // The linked size of 777 differs from the ten bytes of the redirect target, so the size in the
    // result tells which of the two answers the metadata was read from.
    server.setLinked(kRepo, "config.json", true, "777");
    server.setValidators(kRepo, "config.json", "\"linked\"", "");
    server.addHeadFault(kRepo, "config.json", HttpFault::redirectTo(c.location));
    const HubApi hub = testing::makeHub(server, base, std::nullopt, std::string("secret"));
    const FileMetadata metadata = hub.getFileMetadata(fileUrl("config.json"));
    EXPECT_EQ(metadata.location, c.metadataLocation);
    EXPECT_EQ(metadata.commitHash, server.commit(kRepo));
    const auto followed = server.fileRequests(kRepo, "sub/model.bin");
    if (c.followed) {
      ASSERT_EQ(followed.size(), 1u);
      // The token may go along because the host has not changed.
      EXPECT_EQ(followed[0].header("authorization"), "Bearer secret");
      // Asking for an unencoded answer keeps Content-Length equal to the size of the file itself.
      EXPECT_EQ(followed[0].header("accept-encoding"), "identity");
      // The followed request carries a location header of its own, holding the full address, which
      // also ends up in the metadata.
      EXPECT_EQ(followed[0].header("location"), c.metadataLocation);
      EXPECT_EQ(metadata.size, 10) << "the followed answer's size";
    } else {
      EXPECT_TRUE(followed.empty());
      EXPECT_EQ(metadata.size, 777) << "read from the redirect itself";
      EXPECT_EQ(metadata.etag, "linked");
    }
  }
  EXPECT_TRUE(storage.requests().empty()) << "an absolute redirect is not followed";
}

TEST_F(HubRequestTest, BearerTokenIsNeverSentToAnotherHost) {
  HubTestServer other;
  other.addFile(kRepo, "config.json", "{}");
  // The second server is addressed as localhost with its own port, so the redirect is absolute and
  // leads away from the first server.
  const std::string elsewhere = "http://localhost:" + std::to_string(other.loopback().port()) + "/" + kRepo +
                                "/resolve/main/config.json";
  // The same redirect is queued for HEAD and for GET, as the two treat it differently.
  server.addHeadFault(kRepo, "config.json", HttpFault::redirectTo(elsewhere));
  server.addFileFault(kRepo, "config.json", HttpFault::redirectTo(elsewhere));
  const HubApi hub = testing::makeHub(server, base, std::nullopt, std::string("secret"));
  // The unfollowed redirect comes back as an ordinary response; a 302 is not turned into an error.
  EXPECT_EQ(hub.httpHead(fileUrl("config.json")).statusCode, 302) << "HEAD stops at the absolute redirect";
  hub.httpGet(fileUrl("config.json"));
  const auto requests = other.fileRequests(kRepo, "config.json");
  ASSERT_EQ(requests.size(), 1u) << "only the GET went on";
  // The GET did reach the other server, but the authorization header must have been dropped on the
  // way. Sending it on would give the user's token to whatever host a redirect names.
  EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
}

}  // namespace
}  // namespace tallow
