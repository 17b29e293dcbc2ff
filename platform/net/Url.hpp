// A parsed URL reference (RFC 3986): absolute ("https://host:443/a?b") or relative ("/a/b").
//
// The parser checks the text and splits it; it never rewrites it, so `string()` gives back
// exactly what was parsed. Text holding characters a URL may not contain (spaces, control
// characters, non-ASCII bytes, a "%" not followed by two hexadecimal digits) is rejected.
// Values are immutable and safe to share between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Url {
 public:
  // nullopt when `text` is not a valid URL reference.
  static std::optional<Url> parse(std::string_view text);

  // The text as parsed.
  const std::string& string() const { return text_; }
  // Lower-cased scheme ("https"); nullopt for a relative reference.
  const std::optional<std::string>& scheme() const { return scheme_; }
  // Host without brackets; nullopt without an authority or with an empty host.
  const std::optional<std::string>& host() const { return host_; }
  // The explicit port, if the text names one.
  std::optional<int> port() const { return port_; }
  // The path as written (still percent-encoded); may be empty.
  const std::string& path() const { return path_; }
  // The query without "?"; nullopt when there is none.
  const std::optional<std::string>& query() const { return query_; }

 private:
  std::string text_;
  std::optional<std::string> scheme_;
  std::optional<std::string> host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
};

// Percent-encodes every byte of `text` outside the characters a URL path may hold
// (letters, digits, "-._~", "!$&'()*+,;=", ":@" and "/").
std::string percentEncodePath(std::string_view text);

}  // namespace platform
