/*
 * Holds the process-wide state behind hub requests and the readers that interpret hub answers. The
 * client and the offline flag are function-local statics, while the token is looked up in the
 * environment at each call. The offline flag is only stored here: session and authorize do not
 * consult it, so callers must check offlineMode before sending. The readers work on a response or
 * body already in memory and send nothing themselves.
 */
#include "Rivulet/hub/HFClient.hpp"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr std::size_t kSniffLength = 512;
constexpr std::size_t kSnippetLength = 100;

// A function-local static is initialized on first use, so the flag can be used even from another
// source file's static initializers.
std::atomic<bool>& offlineFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result is a view into text, so the caller must keep that text alive.
std::string_view stripped(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::shared_ptr<const platform::HttpClient> HFClient::session() {
  // The language runs this initializer once even when threads race here; if it throws, the next
  // call tries again.
  static const std::shared_ptr<const platform::HttpClient> client = [] {
    const auto proxies = ModelRegistry::configureProxySettings();
    return std::make_shared<const platform::HttpClient>(
        proxies.value_or(platform::HttpClientConfiguration{}));
  }();
  return client;
}

bool HFClient::offlineMode() { return offlineFlag().load(); }
void HFClient::setOfflineMode(bool on) { offlineFlag().store(on); }

std::optional<std::string> HFClient::huggingFaceToken() {
  for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
    if (const char* value = std::getenv(name)) return std::string(value);
  }
  return std::nullopt;
}

void HFClient::authorize(platform::HttpRequest& request) {
  if (const auto token = huggingFaceToken()) request.headers.set("Authorization", "Bearer " + *token);
}

std::optional<platform::Url> HFClient::nextPageURL(const platform::HttpResponse& response) {
  const auto header = response.headers.value("Link");
  if (!header) return std::nullopt;
  // For the header <A>; rel="prev", <B>; rel="next" the first round reads target A with value
  // prev, finds no match and moves past the comma; the second round reads B with value next and
  // returns it.
  std::string_view rest = *header;
  while (true) {
    const std::size_t open = rest.find('<');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = rest.find('>', open);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view target = rest.substr(open + 1, close - open - 1);
    std::string_view after = rest.substr(close + 1);
    // Searched only after the closing bracket, so a comma inside the URL does not end the link.
    const std::size_t comma = after.find(',');
    // Only the parameters are lowered; target still views the original header, because URL paths
    // can be case-sensitive.
    const std::string parameters = lowerAscii(after.substr(0, comma));
    const std::size_t rel = parameters.find("rel=");
    if (rel != std::string::npos) {
      std::string_view value = std::string_view(parameters).substr(rel + 4);
      value = value.substr(0, value.find(';'));
      value = stripped(stripped(value, " \t"), "\"");
      std::istringstream pieces{std::string(value)};
      std::string piece;
      // One rel may hold several space-separated names, so "prev next" also matches.
      while (std::getline(pieces, piece, ' ')) {
        if (piece == "next") return platform::Url::parse(target);
      }
    }
    if (comma == std::string_view::npos) return std::nullopt;
    rest = after.substr(comma + 1);
  }
}

bool HFClient::looksLikeHTML(std::string_view body) {
  const std::u32string decoded = platform::unicode::decodeUtf8(body.substr(0, kSniffLength));
  const std::string text = platform::unicode::toLower(platform::unicode::encodeUtf8(decoded));
  const std::string_view trimmed = platform::unicode::trimWhitespace(text);
  for (std::string_view prefix : {"<!doctype html", "<html", "<?xml"}) {
    // substr clamps to the text's length, so a body shorter than the prefix simply fails to match.
    if (trimmed.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

void HFClient::validateJSONResponse(std::string_view body, std::string_view path) {
  const std::string_view head = body.substr(0, kSniffLength);
  // The cut at 512 bytes can split a multi-byte character, so a valid body may land here too; that
  // is why only an HTML start is refused.
  if (!platform::unicode::isValidUtf8(head)) {
    if (looksLikeHTML(body)) throw DownloadError::htmlErrorResponse(std::string(path), "");
    return;
  }
  const std::string_view trimmed = platform::unicode::trimWhitespace(head);
  // No JSON value starts with '<', so one character decides; an empty body passes and is left to
  // the caller's parser.
  if (trimmed.empty() || trimmed.front() != '<') return;
  std::u32string snippet = platform::unicode::decodeUtf8(trimmed);
  // Cuts by code points, not bytes, so the snippet never ends inside a character.
  if (snippet.size() > kSnippetLength) snippet.resize(kSnippetLength);
  throw DownloadError::htmlErrorResponse(std::string(path), platform::unicode::encodeUtf8(snippet));
}

}  // namespace rivulet
