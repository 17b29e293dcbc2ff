/*
 * Checks that parsing splits a URL into lower-cased scheme and host, a numeric port, and a path
 * and query left percent-encoded. Text without a scheme or host still parses, with those parts
 * absent, while malformed text gives no URL.
 */
#include <gtest/gtest.h>

#include "platform/net/Url.hpp"

namespace platform {
namespace {

TEST(UrlTest, SplitsAbsoluteUrls) {
  const auto url = Url::parse("HTTPS://user:pw@Example.com:8443/a/b%20c?x=1&y=2#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b%20c");
  EXPECT_EQ(url->query(), "x=1&y=2");
  // The full string keeps the input's capitals, credentials and fragment; only the accessors
  // normalize.
  EXPECT_EQ(url->string(), "HTTPS://user:pw@Example.com:8443/a/b%20c?x=1&y=2#frag");

  const auto ipv6 = Url::parse("http://[::1]:80/");
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(ipv6->host(), "::1");
  EXPECT_EQ(ipv6->port(), 80);
}

TEST(UrlTest, AcceptsRelativeReferencesAndRejectsMalformedText) {
  const auto relative = Url::parse("/Org/repo/resolve/main/file.bin");
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->scheme());
  EXPECT_FALSE(relative->host());
  EXPECT_EQ(relative->path(), "/Org/repo/resolve/main/file.bin");

  // "host:8080" reads as the scheme "host" with a path: no host, no port.
  const auto schemeless = Url::parse("proxy.local:8080");
  ASSERT_TRUE(schemeless);
  EXPECT_FALSE(schemeless->host());
  EXPECT_FALSE(schemeless->port());

  // In order: a raw space, non-hex digits after %, a port above 65535, a letter in the port, an
  // unclosed bracket, a non-ASCII host and raw quotes.
  for (const char* bad : {"http://host/a b", "http://host/%zz", "http://host:99999/", "http://host:8a/",
                          "http://[::1/", "http://h\xc3\xa9/", "http://host/\"q\""}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(UrlTest, PercentEncodesOnlyWhatAPathMayNotHold) {
  EXPECT_EQ(percentEncodePath("a/b-c_d.e~f/g:h@i!$&'()*+,;="), "a/b-c_d.e~f/g:h@i!$&'()*+,;=");
  // Left raw, # and ? would end the path.
  EXPECT_EQ(percentEncodePath("my file#1?.bin"), "my%20file%231%3F.bin");
  EXPECT_EQ(percentEncodePath("caf\xc3\xa9"), "caf%C3%A9");
}

}  // namespace
}  // namespace platform
