/*
 * Asks the hub for file lists and file metadata over HTTP, and hands whole snapshots to
 * SnapshotDownloader. The constructor settles the token, endpoint and download folder, taking the
 * options first and the environment or a default next; the request methods then only read them.
 * getFilenames() goes through httpGet() and getFileMetadata() through httpHead(). Both helpers add
 * the token and pass the final status to judgeStatus(), which throws a HubClientError for a
 * refused one.
 */
#include "Tallow/hub/HubApi.hpp"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "Tallow/hub/HeadRedirect.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "Tallow/hub/NetworkMonitor.hpp"
#include "Tallow/hub/SnapshotDownloader.hpp"
#include "Tallow/util/Glob.hpp"
#include "Tallow/util/SystemInfo.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/JsonFields.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/net/HttpError.hpp"
#include "platform/net/TransferSilence.hpp"
#include "platform/net/Url.hpp"

namespace tallow {
namespace fs = std::filesystem;
namespace {

// As many relative redirects as the HTTP client follows on its own.
constexpr int kMaxHeadRedirects = 20;

// An unset variable gives nullopt and one set to nothing gives an empty string, so callers can
// tell them apart.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// A missing, unreadable or non-UTF-8 file counts as no token instead of an error, which lets
// hfTokenFromEnv() try its next source.
std::optional<std::string> readTokenFile(const std::string& path) {
  try {
    auto content = platform::files::read(path);
    if (!content || !platform::unicode::isValidUtf8(*content)) return std::nullopt;
    return content;
  } catch (...) {
    return std::nullopt;
  }
}

std::string lastPathComponent(const std::string& url) {
  std::string path = url;
  if (auto parsed = platform::Url::parse(url)) path = parsed->path();
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `successUpTo` separates the callers: httpGet() passes 299, so a 302 throws there, while
// httpHead() passes 399 and accepts it as an answer.
void judgeStatus(int status, const std::string& url, int successUpTo) {
  if (status >= 200 && status <= successUpTo) return;
  if (status == 401 || status == 403) throw HubClientError::authorizationRequired();
  if (status == 404) throw HubClientError::fileNotFound(lastPathComponent(url));
  throw HubClientError::httpStatusCode(status);
}

// Accepts everything and keeps nothing, for requests where only the status and headers matter.
class DiscardBody final : public platform::HttpTransferDelegate {
 public:
  bool didReceiveResponse(const platform::HttpResponse&) override { return true; }
  bool didReceiveData(const char*, std::size_t) override { return true; }
};

std::optional<std::int64_t> readSize(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::size_t i = 0;
  const std::string& s = *text;
  if (s[0] == '+' || s[0] == '-') i = 1;
  if (i == s.size()) return std::nullopt;
  // Each character is checked first because stoll alone would skip leading blanks and stop at the
  // first non-digit, reading "12 kB" as 12. A number too large for long long makes it throw, which
  // ends as nullopt.
  for (std::size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  }
  try {
    std::size_t used = 0;
    const long long value = std::stoll(s, &used);
    if (used != s.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

HubApi::HubApi() : HubApi(Options{}) {}

HubApi::HubApi(Options options)
    : networkMonitor_(std::make_shared<NetworkMonitor>()), client_(std::make_shared<platform::HttpClient>()) {
  // An option that is set wins even when empty: the environment is then not searched, and requests
  // go out without an Authorization header.
  hfToken_ = options.hfToken ? options.hfToken : hfTokenFromEnv();
  if (auto ci = environment("CI_DISABLE_NETWORK_MONITOR"); ci && *ci == "1") {
    std::printf("%s\n", hfToken_ ? "\u2705 got token" : "\U0001F534 NO TOKEN **");
    std::fflush(stdout);
  }
  downloadBase_ =
      options.downloadBase ? *options.downloadBase : platform::paths::home() / "Documents" / "huggingface";
  endpoint_ = options.endpoint ? *options.endpoint : hfEndpointFromEnv();
  useBackgroundSession_ = options.useBackgroundSession;
  useOfflineMode_ = options.useOfflineMode;
  NetworkMonitor::shared().startMonitoring();
}

// The first non-empty value wins, and an empty or unreadable source does not end the search. The
// order is the two token variables, the file HF_TOKEN_PATH names, "token" under HF_HOME, then the
// two files under the home folder.
std::optional<std::string> HubApi::hfTokenFromEnv() {
  const auto usable = [](const std::optional<std::string>& value) { return value && !value->empty(); };
  if (auto value = environment("HF_TOKEN"); usable(value)) return value;
  if (auto value = environment("HUGGING_FACE_HUB_TOKEN"); usable(value)) return value;
  if (auto path = environment("HF_TOKEN_PATH")) {
    if (auto value = readTokenFile(resolveAbsolutePath(*path)); usable(value)) return value;
  }
  if (auto home = environment("HF_HOME")) {
    if (auto value = readTokenFile((fs::path(resolveAbsolutePath(*home)) / "token").string());
        usable(value)) {
      return value;
    }
  }
  const fs::path home = platform::paths::home();
  if (auto value = readTokenFile((home / ".cache/huggingface/token").string()); usable(value)) return value;
  if (auto value = readTokenFile((home / ".huggingface/token").string()); usable(value)) return value;
  return std::nullopt;
}

std::string HubApi::hfEndpointFromEnv() {
  if (auto value = environment("HF_ENDPOINT")) return *value;
  return kPublicEndpoint;
}

HubApi::GetResult HubApi::httpGet(const std::string& url, std::stop_token stop) const {
  platform::HttpRequest request;
  request.url = url;
  // Listings and heads are small: a server silent for as long as a transfer may be fails them.
  request.timeout = std::chrono::duration<double>(platform::kSilenceLimitSeconds);
  if (hfToken_ && !hfToken_->empty()) request.headers.set("Authorization", "Bearer " + *hfToken_);
  platform::HttpClient::DataResult result;
  try {
    result = client_->data(request, stop);
  } catch (const platform::HttpError& error) {
    // A cancelled request is the caller's cancellation, whichever step it stopped.
    if (error.code() == platform::HttpError::Code::cancelled) throw platform::CancellationError();
    // Transport failures take the same error type as refused statuses, so callers need not know
    // HttpError.
    throw HubClientError::downloadError(error.what());
  }
  judgeStatus(result.response.statusCode, url, 299);
  return {std::move(result.body), std::move(result.response)};
}

platform::HttpResponse HubApi::httpHead(const std::string& url, std::stop_token stop) const {
  platform::HttpRequest request;
  request.url = url;
  request.method = "HEAD";
  request.timeout = std::chrono::duration<double>(platform::kSilenceLimitSeconds);
  if (hfToken_ && !hfToken_->empty()) request.headers.set("Authorization", "Bearer " + *hfToken_);
  // getFileMetadata() may read Content-Length as the file's size; a compressed answer would give
  // the packed length instead.
  request.headers.set("Accept-Encoding", "identity");
  // Redirects are judged here: a relative one is repeated with the first request's headers
  // and a "Location" naming the new URL; an absolute one is the answer, which keeps the
  // token on the hub's host and lets the caller read the redirect's own headers.
  request.followRedirects = false;
  DiscardBody discard;
  platform::HttpResponse response = client_->perform(request, discard, stop);
  // Every target is built from the first `url`, so a chain of relative redirects stays on its
  // host. After 20 repeats the last answer is returned even if it is another redirect, because
  // judgeStatus() accepts up to 399 here.
  for (int followed = 0; followed < kMaxHeadRedirects; ++followed) {
    const auto target = head_redirect::followTarget(url, response);
    if (!target) break;
    platform::HttpRequest next = request;
    next.url = *target;
    next.headers.set("Location", *target);
    response = client_->perform(next, discard, stop);
  }
  judgeStatus(response.statusCode, url, 399);
  return response;
}

std::vector<std::string> HubApi::getFilenames(const Repo& repo, const std::string& revision,
                                              const std::vector<std::string>& globs,
                                              std::stop_token stop) const {
  std::string revisionComponent = platform::percentEncodePath(revision);
  // The revision must stay one path component, so its slashes are encoded as well: "refs/pr/1"
  // becomes "refs%2Fpr%2F1". The replacement contains no slash, so the loop ends. The slash in a
  // repo id such as "org/name" is not replaced in this way.
  for (std::size_t at; (at = revisionComponent.find('/')) != std::string::npos;) {
    revisionComponent.replace(at, 1, "%2F");
  }
  const std::string url = endpoint_ + "/api/" + rawValue(repo.type) + "/" +
                          platform::percentEncodePath(repo.id) + "/revision/" + revisionComponent;
  const GetResult result = httpGet(url, stop);
  const nlohmann::json answer = platform::parseBoundedJson(result.body);
  const nlohmann::json& siblings = platform::json_fields::member(answer, "siblings");
  if (!siblings.is_array()) throw HubClientError::parse();
  std::vector<std::string> names;
  for (const auto& sibling : siblings) names.push_back(platform::json_fields::string(sibling, "rfilename"));
  if (globs.empty()) return names;
  // The set drops names that several globs match and yields the rest sorted; without globs the
  // server's own order is returned.
  std::set<std::string> matched;
  for (const auto& glob : globs) {
    for (auto& name : matching(names, glob)) matched.insert(std::move(name));
  }
  return {matched.begin(), matched.end()};
}

// Reduces weak and strong forms to one comparable text: W/"abc" and "abc" both give abc. The
// second loop stops at `start`, so a text of nothing but quotes gives an empty string, not a
// negative length.
std::optional<std::string> HubApi::normalizeEtag(const std::optional<std::string>& etag) {
  if (!etag) return std::nullopt;
  std::string text = *etag;
  if (text.rfind("W/", 0) == 0) text.erase(0, 2);
  std::size_t start = 0;
  while (start < text.size() && text[start] == '"') ++start;
  std::size_t end = text.size();
  while (end > start && text[end - 1] == '"') --end;
  return text.substr(start, end - start);
}

FileMetadata HubApi::getFileMetadata(const std::string& url, std::stop_token stop) const {
  const platform::HttpResponse response = httpHead(url, stop);
  FileMetadata metadata;
  std::optional<std::string> location;
  // httpHead() has already followed the relative redirects it could, so a 302 left here usually
  // points to where the bytes are served. With any other accepted status, the URL that answered is
  // the location.
  if (response.statusCode == 302) {
    location = response.headers.value("Location");
  } else {
    location = response.url.empty() ? url : response.url;
  }
  metadata.commitHash = response.headers.value("X-Repo-Commit");
  // On a redirect, Etag and Content-Length can describe the redirect answer itself, so the linked
  // headers, which describe the file, are preferred.
  auto etag = response.headers.value("X-Linked-Etag");
  if (!etag) etag = response.headers.value("Etag");
  metadata.etag = normalizeEtag(etag);
  metadata.location = location ? *location : url;
  // The choice depends on the header being present, not on its being readable: a malformed linked
  // size leaves the size unset, and Content-Length is not tried.
  if (auto linked = response.headers.value("X-Linked-Size")) {
    metadata.size = readSize(linked);
  } else {
    metadata.size = readSize(response.headers.value("Content-Length"));
  }
  return metadata;
}

// regex_search accepts a match anywhere in the text, so whether the whole text must match is
// decided by the pattern's own anchors; the same holds for isValidSha256(). The static pattern is
// compiled once, on first use.
bool HubApi::isValidCommitHash(const std::string& text) {
  static const std::regex pattern(kCommitHashPattern);
  return std::regex_search(text, pattern);
}

bool HubApi::isValidSha256(const std::string& text) {
  static const std::regex pattern(kSha256Pattern);
  return std::regex_search(text, pattern);
}

fs::path HubApi::localRepoLocation(const Repo& repo) const {
  // An id such as "org/name" makes two folder levels below the one for the repo type.
  return downloadBase_ / rawValue(repo.type) / repo.id;
}

fs::path HubApi::snapshot(const Repo& repo, const std::string& revision,
                          const std::vector<std::string>& globs, const ProgressHandler& progressHandler,
                          std::stop_token stop) const {
  return SnapshotDownloader(*this).snapshot(repo, revision, globs, progressHandler, stop);
}

}  // namespace tallow
