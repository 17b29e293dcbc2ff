/*
 * Splits a URL reference by shrinking one view, `rest`: the scheme leaves at the front, the
 * fragment and query at the back, then the authority, and what remains is the path. Each step
 * relies on the earlier ones having removed their part. Fragment, query, user info, host, port and
 * path are checked against the characters they may hold, and a failure in one gives nullopt.
 * percentEncodePath shares the path's character set, so its output passes the parser's path check.
 */
#include "platform/net/Url.hpp"

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
         c == ',' || c == ';' || c == '=';
}
bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@'; }

// Every character is allowed in its component or is a well-formed percent escape.
bool isWellFormed(std::string_view text, bool (*allowed)(char)) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must exist: for "%4", i + 2 equals the size 2 and the text is refused before
      // an index goes past the end.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool pathAllowed(char c) { return isPathCharacter(c) || c == '/'; }
bool queryAllowed(char c) { return isPathCharacter(c) || c == '/' || c == '?'; }
bool userInfoAllowed(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }
bool hostAllowed(char c) { return isUnreserved(c) || isSubDelimiter(c); }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  url.text_ = std::string(text);
  std::string_view rest = text;

  // Scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  const std::size_t colon = rest.find(':');
  // A colon behind one of these belongs to a later part: "/a:b" has its colon at 2 and a delimiter
  // at 0, so no scheme is taken. Without a delimiter this is npos, which every found colon is
  // below.
  const std::size_t firstDelimiter = rest.find_first_of("/?#");
  if (colon != std::string_view::npos && colon > 0 && colon < firstDelimiter && isAlpha(rest[0])) {
    const std::string_view scheme = rest.substr(0, colon);
    // A prefix that fails here is no error: "a_b:c" stays whole and ends up as the path.
    if (std::all_of(scheme.begin(), scheme.end(),
                    [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; })) {
      url.scheme_ = lowered(scheme);
      rest.remove_prefix(colon + 1);
    }
  }

  // The fragment goes before the query is looked for, because it may hold a "?": "/a#b?c" has no
  // query. It is checked, then kept only in the full text.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    if (!isWellFormed(rest.substr(hash + 1), queryAllowed)) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!isWellFormed(query, queryAllowed)) return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, question);
  }

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // User info may not hold "@", so splitting at the last one makes "a@b@host" fail the check.
    // Valid user info is dropped from the parts.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      if (!isWellFormed(authority.substr(0, at), userInfoAllowed)) return std::nullopt;
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
      // Brackets keep the colons of an IPv6 host apart from the port's: "[::1]:8080" gives host
      // "::1" and port "8080".
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(1, close - 1);
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        port = after.substr(1);
      }
      if (!std::all_of(host.begin(), host.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; }))
        return std::nullopt;
    } else {
      // A host may not hold ":", so "a:b:80" splits into "a:b" and "80" and is then refused.
      const std::size_t portColon = authority.rfind(':');
      if (portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
      }
      if (!isWellFormed(host, hostAllowed)) return std::nullopt;
    }
    // Five digits at most keep std::stoi in range; 99999 converts and fails the next test. "host:"
    // passes with no port set.
    if (!std::all_of(port.begin(), port.end(), isDigit) || port.size() > 5) return std::nullopt;
    if (!port.empty()) {
      const int value = std::stoi(std::string(port));
      if (value > 65535) return std::nullopt;
      url.port_ = value;
    }
    if (!host.empty()) url.host_ = lowered(host);
  }

  if (!isWellFormed(rest, pathAllowed)) return std::nullopt;
  url.path_ = std::string(rest);
  return url;
}

std::string percentEncodePath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (pathAllowed(c)) {
      out += c;
    } else {
      // `char` may be signed; as an unsigned byte 0xC3 gives the indexes 12 and 3, hence "%C3". A
      // "%" is encoded too, so text that is already encoded gets encoded twice.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace platform
