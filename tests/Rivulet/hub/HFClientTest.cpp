/*
 * Feeds literal strings and hand-built responses to the static helpers of HFClient, so no hub is
 * involved. Token lookup and request signing are tested together, because the header that
 * authorize writes is built from the token lookup. The page-link test goes through a response
 * header, and the two markup tests share one theme: only the first 512 bytes of a body decide
 * whether it looks like HTML.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/HFClient.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

// Builds a 200 response with a single header, so a test varies nothing but that header's value.
platform::HttpResponse responseWith(const std::string& name, const std::string& value) {
  platform::HttpResponse response;
  response.statusCode = 200;
  response.headers.add(name, value);
  return response;
}

TEST(HFClientTest, TokenIsTheFirstVariableSetEvenWhenEmpty) {
  testing_support::ScopedEnvironment environment;
  // All three variables are cleared first, since a token set on the developer's machine would
  // otherwise decide the result.
  environment.set("HF_TOKEN", std::nullopt).set("HUGGING_FACE_HUB_TOKEN", std::nullopt);
  environment.set("HUGGINGFACEHUB_API_TOKEN", std::nullopt);
  EXPECT_FALSE(HFClient::huggingFaceToken());
  platform::HttpRequest request;
  HFClient::authorize(request);
  EXPECT_FALSE(request.headers.contains("Authorization"));

  // HF_TOKEN is still unset here, so the second name in the order wins over the third.
  environment.set("HUGGINGFACEHUB_API_TOKEN", "third").set("HUGGING_FACE_HUB_TOKEN", "second");
  EXPECT_EQ(HFClient::huggingFaceToken(), "second");
  environment.set("HF_TOKEN", "");
  EXPECT_EQ(HFClient::huggingFaceToken(), "");
  // An empty token counts as set, so the header is sent with nothing after the space.
  HFClient::authorize(request);
  EXPECT_EQ(request.headers.value("Authorization"), "Bearer ");
}

TEST(HFClientTest, NextPageComesFromTheLinkEntryWhoseRelationIsNext) {
  struct Case {
    std::string link;
    std::optional<std::string> next;
  };
  // The relation name and an unquoted value match in any case, and a quoted value may hold several
  // relations. Spaces around the equals sign or an address without angle brackets yield no next
  // page.
  const Case cases[] = {
      {R"(<http://h/a>; rel="prev", <http://h/b>; rel="next")", "http://h/b"},
      {"<http://h/p2>; REL=NEXT", "http://h/p2"},
      {R"(<http://h/p2>; rel="last next")", "http://h/p2"},
      {"<http://h/p2>; rel = next", std::nullopt},
      {"http://h/p2; rel=next", std::nullopt},
      {R"(<http://h/p2>; rel="prev")", std::nullopt},
  };
  for (const auto& item : cases) {
    const auto next = HFClient::nextPageURL(responseWith("Link", item.link));
    EXPECT_EQ(next ? std::optional(next->string()) : std::nullopt, item.next) << item.link;
  }
  EXPECT_FALSE(HFClient::nextPageURL(platform::HttpResponse{}));
}

TEST(HFClientTest, RecognisesHtmlBodiesByTheirFirstBytes) {
  EXPECT_TRUE(HFClient::looksLikeHTML("\n \t<!DOCTYPE HTML><html>"));
  EXPECT_TRUE(HFClient::looksLikeHTML("<html lang=en>"));
  EXPECT_TRUE(HFClient::looksLikeHTML("<?xml version=\"1.0\"?>"));
  EXPECT_FALSE(HFClient::looksLikeHTML("{\"a\": 1}"));
  EXPECT_FALSE(HFClient::looksLikeHTML(std::string(600, ' ') + "<html>")) << "only 512 bytes are looked at";
  // A multi-byte character cut at byte 512 still leaves the body testable.
  std::string cut = "<!doctype html>" + std::string(496, 'a') + "\xc3\xa9";
  // 15 bytes of doctype and 496 letters make 511, so the two-byte character straddles the limit.
  ASSERT_EQ(cut.size(), 513u);
  EXPECT_TRUE(HFClient::looksLikeHTML(cut));
}

TEST(HFClientTest, JsonBodiesMustNotStartWithMarkup) {
  EXPECT_NO_THROW(HFClient::validateJSONResponse("[{\"path\":\"a\"}]", "folder"));
  try {
    HFClient::validateJSONResponse("\n\n<!DOCTYPE HTML PUBLIC>" + std::string(200, 'x'), "folder");
    FAIL() << "expected htmlErrorResponse";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::htmlErrorResponse);
    EXPECT_EQ(error.path(), "folder");
    // The markup is 22 + 200 = 222 bytes once the leading newlines are dropped, and the snippet
    // stops at 100.
    EXPECT_EQ(error.snippet().size(), 100u);
    EXPECT_EQ(error.snippet().rfind("<!DOCTYPE HTML PUBLIC>", 0), 0u);
  }
  // Not valid UTF-8 in its first 512 bytes: refused only when it looks like HTML.
  std::string invalid = "<html>" + std::string(505, 'a') + "\xc3\xa9";
  try {
    // Here 6 + 505 = 511 bytes precede the split character. The body is still recognised as HTML,
    // but no snippet can be quoted from it.
    HFClient::validateJSONResponse(invalid, "");
    FAIL() << "expected htmlErrorResponse";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.snippet(), "");
  }
  EXPECT_NO_THROW(HFClient::validateJSONResponse("[\xff]", ""));
}

}  // namespace
}  // namespace rivulet
