/*
 * Plays a model hub over loopback HTTP, answering folder listings, revision lookups and file
 * downloads from repositories held in memory. Tests add files and queue faults under a key made of
 * the request kind, repository and path; a handler records its request, takes the next fault for
 * its key and then answers normally or as the fault says. Handlers run on server threads while the
 * test calls the setters, so mutex_ guards the repositories, faults, cached listings and request
 * log. Transfers parked by a hold wait on holdMutex_ instead, which leaves other requests free to
 * proceed.
 */
#include "tests/support/http/HubTestServer.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "platform/core/Mutex.hpp"
#include "platform/net/FileHash.hpp"

namespace testing_support {
namespace {

// Upper limit on what one provider call sends of a file, and the approximate size of each piece of
// an endless body.
constexpr std::size_t kChunk = 256 * 1024;
constexpr char kHtmlPage[] =
    "<!DOCTYPE html>\n<html><head><title>Hub error</title></head>"
    "<body><h1>Something went wrong</h1></body></html>\n";

std::string lowered(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Equal content gets an equal tag within a run. The quotes are part of the value, so an If-Range
// header must carry them to match.
std::string defaultEtag(const std::string& content) {
  std::ostringstream out;
  out << '"' << std::hex << std::hash<std::string>{}(content) << '"';
  return out.str();
}

// The start offset of "bytes=S-" or "bytes=S-E"; nullopt for anything else.
std::optional<std::int64_t> rangeStart(const std::string& header) {
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  const std::string range = header.substr(6);
  const std::size_t dash = range.find('-');
  // A suffix range such as "bytes=-5" has its dash at 0 and counts as no range, so the whole file
  // is served.
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  try {
    return std::stoll(range.substr(0, dash));
  } catch (...) {
    // std::stoll throws when there are no digits or the number overflows; both are treated as no
    // range.
    return std::nullopt;
  }
}

// `piece` written back to back into one chunk of about kChunk bytes.
std::string repeated(std::string_view piece) {
  std::string out;
  // The last append may run past kChunk by less than one piece, which the extra room covers. The
  // piece must not be empty, or the loop would never reach kChunk.
  out.reserve(kChunk + piece.size());
  while (out.size() < kChunk) out += piece;
  return out;
}

}  // namespace

// Like the other factories here, it sets the kind and just the fields the handlers read for that
// kind.
HttpFault HttpFault::statusCode(int status, std::optional<std::string> retryAfter) {
  HttpFault fault;
  fault.kind = Kind::status;
  fault.status = status;
  fault.retryAfter = std::move(retryAfter);
  return fault;
}
HttpFault HttpFault::html(std::string contentType) {
  HttpFault fault;
  fault.kind = Kind::htmlPage;
  fault.contentType = std::move(contentType);
  return fault;
}
// The count is of body bytes in this response, not a file offset: a resume from byte 100 with a
// cut after 50 ends at file byte 150.
HttpFault HttpFault::cutAfter(std::int64_t bytes) {
  HttpFault fault;
  fault.kind = Kind::cutAfter;
  fault.bytes = bytes;
  return fault;
}
// Counted in body bytes like cutAfter(). The transfer pauses once for `stall` and then goes on to
// its end.
HttpFault HttpFault::stallAfter(std::int64_t bytes, std::chrono::milliseconds stall) {
  HttpFault fault;
  fault.kind = Kind::stallAfter;
  fault.bytes = bytes;
  fault.stall = stall;
  return fault;
}
// Unlike the cut and the stall, this is an offset in the file: a hold at 1000 stops a resume from
// 400 after 600 bytes. The transfer then waits for releaseHeld().
HttpFault HttpFault::holdingAt(std::int64_t byte) {
  HttpFault fault;
  fault.kind = Kind::holdAt;
  fault.bytes = byte;
  return fault;
}
HttpFault HttpFault::endlessBody() {
  HttpFault fault;
  fault.kind = Kind::endless;
  return fault;
}
HttpFault HttpFault::ignoringRange() {
  HttpFault fault;
  fault.kind = Kind::ignoreRange;
  return fault;
}
// The length stays the same and each bit is flipped, so a size check passes where a hash check
// fails.
HttpFault HttpFault::invertedBytes() {
  HttpFault fault;
  fault.kind = Kind::otherBytes;
  return fault;
}

// The extra bytes are appended to the body, so the count must not be negative. The listing keeps
// its own size.
HttpFault HttpFault::wrongSize(std::int64_t extraBytes) {
  HttpFault fault;
  fault.kind = Kind::wrongSize;
  fault.bytes = extraBytes;
  return fault;
}
HttpFault HttpFault::redirectTo(std::string location) {
  HttpFault fault;
  fault.kind = Kind::redirect;
  fault.location = std::move(location);
  return fault;
}
// Stays queued while the pages are walked and is used up on the last one; see serveListing().
HttpFault HttpFault::loopingPages() {
  HttpFault fault;
  fault.kind = Kind::paginationLoop;
  return fault;
}

// record() stores names in lower case, so a name with capitals is never found.
std::optional<std::string> HubTestServer::Request::header(const std::string& lowerCaseName) const {
  const auto found = headers.find(lowerCaseName);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

HubTestServer::HubTestServer() {
  // A repository is exactly two path segments. The optional second group is the folder with its
  // leading slash, absent or empty for the root.
  server_.server().Get(R"(/api/models/([^/]+/[^/]+)/tree/main(/.*)?)",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         serveListing(request, response);
                       });
  server_.server().Get(R"(/api/models/([^/]+/[^/]+)/revision/([^/]+))",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         serveRevision(request, response);
                       });
  server_.server().Get(
      R"(/([^/]+/[^/]+)/resolve/main/(.+))",
      [this](const httplib::Request& request, httplib::Response& response) { serveFile(request, response); });
}

// Wakes transfers still parked in hold(), whose threads would otherwise wait for a release that
// never comes.
HubTestServer::~HubTestServer() {
  std::lock_guard lock(holdMutex_);
  closing_ = true;
  holdChanged_.notify_all();
}

// Returns false if no transfer is held before the patience runs out.
bool HubTestServer::waitUntilHeld(std::chrono::milliseconds patience) {
  std::unique_lock lock(holdMutex_);
  return holdChanged_.wait_for(lock, patience, [this] { return held_ > 0; });
}

void HubTestServer::releaseHeld() {
  std::lock_guard lock(holdMutex_);
  // Counted as gone now, not when their threads wake: a wait right after this one is for
  // a new hold.
  held_ = 0;
  // Held threads wait for this number to change. They could not wait for held_ to be 0, since a
  // new hold may raise it again before they wake.
  ++releases_;
  holdChanged_.notify_all();
}

void HubTestServer::hold() {
  std::unique_lock lock(holdMutex_);
  ++held_;
  holdChanged_.notify_all();
  // Read under the lock that the wait gives up, so no release slips in between: a hold that begins
  // at 2 ends when the count is 3, and a release made earlier does not end it.
  const std::uint64_t releases = releases_;
  holdChanged_.wait(lock, [&] { return releases_ != releases || closing_; });
}

void HubTestServer::addFile(const std::string& repo, const std::string& path, std::string content) {
  platform::MutexLock lock(mutex_);
  File file;
  // The tag and the size are taken before the content is moved away below.
  file.etag = defaultEtag(content);
  file.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
  file.listedSize = static_cast<std::int64_t>(content.size());
  // Shared and immutable, so a transfer under way keeps its bytes even if the file is replaced.
  file.content = std::make_shared<const std::string>(std::move(content));
  repos_[repo][path] = std::move(file);
  // The listings are cached ready-made, so a change to what they show must drop them.
  listings_.clear();
}

// Changes what the listing claims, not the bytes served; nullopt leaves the size out. The file
// must have been added, or at() throws.
void HubTestServer::setListedSize(const std::string& repo, const std::string& path,
                                  std::optional<std::int64_t> size) {
  platform::MutexLock lock(mutex_);
  repos_.at(repo).at(path).listedSize = size;
  listings_.clear();
}

void HubTestServer::setListedSha256(const std::string& repo, const std::string& path,
                                    std::optional<std::string> sha256) {
  platform::MutexLock lock(mutex_);
  repos_.at(repo).at(path).listedSha256 = std::move(sha256);
  listings_.clear();
}

void HubTestServer::listAsStored(const std::string& repo, const std::string& path) {
  std::shared_ptr<const std::string> content;
  {
    // The lock covers only taking the pointer: hashing needs none, and setListedSha256() locks the
    // same mutex itself.
    platform::MutexLock lock(mutex_);
    content = repos_.at(repo).at(path).content;
  }
  setListedSha256(repo, path, platform::sha256Of(*content));
}

// An empty value leaves its header out of the answers. Listings carry neither validator, so the
// cache stays.
void HubTestServer::setValidators(const std::string& repo, const std::string& path, std::string etag,
                                  std::string lastModified) {
  platform::MutexLock lock(mutex_);
  auto& file = repos_.at(repo).at(path);
  file.etag = std::move(etag);
  file.lastModified = std::move(lastModified);
}

void HubTestServer::setPageSize(std::size_t entries) {
  platform::MutexLock lock(mutex_);
  // At 0 a page would end where it began and its next link would point back to itself.
  pageSize_ = std::max<std::size_t>(1, entries);
}

// Faults under one key are used in order, one per GET: after two are added, the third request is
// answered normally. HEAD requests have a queue of their own.
void HubTestServer::addFileFault(const std::string& repo, const std::string& path, HttpFault fault) {
  platform::MutexLock lock(mutex_);
  faults_["file:" + repo + ":" + path].push_back(std::move(fault));
}

void HubTestServer::addHeadFault(const std::string& repo, const std::string& path, HttpFault fault) {
  platform::MutexLock lock(mutex_);
  faults_["head:" + repo + ":" + path].push_back(std::move(fault));
}

void HubTestServer::addRevisionFault(const std::string& repo, HttpFault fault) {
  platform::MutexLock lock(mutex_);
  faults_["revision:" + repo].push_back(std::move(fault));
}

// An empty commit makes the file answers omit X-Repo-Commit.
void HubTestServer::setCommit(const std::string& repo, std::string commit) {
  platform::MutexLock lock(mutex_);
  commits_[repo] = std::move(commit);
}

std::string HubTestServer::commit(const std::string& repo) const {
  platform::MutexLock lock(mutex_);
  const auto found = commits_.find(repo);
  if (found != commits_.end()) return found->second;
  // A repository with no commit set reports this fixed 40-digit one.
  return "0123456789abcdef0123456789abcdef01234567";
}

// The linked size is sent as the given text; without one, a linked file reports its real length.
void HubTestServer::setLinked(const std::string& repo, const std::string& path, bool linked,
                              std::optional<std::string> linkedSize) {
  platform::MutexLock lock(mutex_);
  auto& file = repos_.at(repo).at(path);
  file.linked = linked;
  file.linkedSize = std::move(linkedSize);
}

void HubTestServer::setHeadHeader(const std::string& repo, const std::string& path, std::string name,
                                  std::string value) {
  platform::MutexLock lock(mutex_);
  repos_.at(repo).at(path).headHeaders[std::move(name)] = std::move(value);
}

// The folder has no leading or trailing slash and is empty for the root, to match the key
// serveListing() builds.
void HubTestServer::addListingFault(const std::string& repo, const std::string& folder, HttpFault fault) {
  platform::MutexLock lock(mutex_);
  faults_["listing:" + repo + ":" + folder].push_back(std::move(fault));
}

std::vector<HubTestServer::Request> HubTestServer::requests() const {
  platform::MutexLock lock(mutex_);
  return requests_;
}

// HEAD and GET requests for the file are both returned, in the order they were recorded.
std::vector<HubTestServer::Request> HubTestServer::fileRequests(const std::string& repo,
                                                                const std::string& path) const {
  const std::string wanted = "/" + repo + "/resolve/main/" + path;
  std::vector<Request> out;
  for (auto& request : requests()) {
    if (request.path == wanted) out.push_back(request);
  }
  return out;
}

std::size_t HubTestServer::listingRequestCount() const {
  std::size_t count = 0;
  // The prefix takes in revision lookups as well as each page of a listing; every match adds 1.
  for (const auto& request : requests()) count += request.path.rfind("/api/models/", 0) == 0;
  return count;
}

// The highest number seen at once since the server was made; clearRequests() does not reset it.
int HubTestServer::maxConcurrentFileTransfers() const {
  platform::MutexLock lock(mutex_);
  return maxActiveTransfers_;
}

void HubTestServer::clearRequests() {
  platform::MutexLock lock(mutex_);
  requests_.clear();
}

HubTestServer::Request HubTestServer::record(const httplib::Request& request) {
  Request recorded;
  recorded.path = request.path;
  // The query is cut from the raw target, so it is recorded still encoded as the client sent it.
  const std::size_t question = request.target.find('?');
  if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
  // Lower-case names make lookups independent of the client's spelling; when a header repeats, one
  // value is kept.
  for (const auto& [name, value] : request.headers) recorded.headers[lowered(name)] = value;
  platform::MutexLock lock(mutex_);
  requests_.push_back(recorded);
  return recorded;
}

std::optional<HttpFault> HubTestServer::takeFault(const std::string& key) {
  platform::MutexLock lock(mutex_);
  auto found = faults_.find(key);
  if (found == faults_.end() || found->second.empty()) return std::nullopt;
  // Found and removed under one lock, so two requests at once cannot take the same fault.
  HttpFault fault = std::move(found->second.front());
  found->second.pop_front();
  return fault;
}

void HubTestServer::serveListing(const httplib::Request& request, httplib::Response& response) {
  LoopbackServer::disableAutomaticRanges(request);
  record(request);
  const std::string repo = request.matches[1];
  std::string folder = request.matches.size() > 2 ? std::string(request.matches[2]) : std::string();
  if (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
  const std::string key = "listing:" + repo + ":" + folder;

  bool loop = false;
  {
    platform::MutexLock lock(mutex_);
    auto& queue = faults_[key];
    // A looping fault is only looked at here. Taking it on the first page would lose it before the
    // last page, where it acts.
    if (!queue.empty() && queue.front().kind == HttpFault::Kind::paginationLoop) loop = true;
  }
  if (!loop) {
    if (auto fault = takeFault(key)) {
      if (fault->kind == HttpFault::Kind::status) {
        response.status = fault->status;
        if (fault->retryAfter) response.set_header("Retry-After", *fault->retryAfter);
        response.set_content(R"({"error":"scripted failure"})", "application/json");
        return;
      }
      if (fault->kind == HttpFault::Kind::htmlPage) {
        response.status = 200;
        response.set_content(kHtmlPage, fault->contentType.c_str());
        return;
      }
      if (fault->kind == HttpFault::Kind::endless) {
        sendForever(response, "application/json", "[",
                    repeated(R"({"type":"file","oid":"0","path":"endless.bin","size":1},)"));
        return;
      }
    }
  }

  // The shared pointer keeps this list alive after the lock is released, even if a setter clears
  // the cache meanwhile.
  std::shared_ptr<const std::vector<std::string>> entries;
  std::size_t pageSize = 0;
  {
    platform::MutexLock lock(mutex_);
    pageSize = pageSize_;
    entries = listingEntries(repo, folder);
  }
  if (!entries) {
    response.status = 404;
    response.set_content(R"({"error":"Repository not found"})", "application/json");
    return;
  }
  // Folders exist only through the files below them, so one without entries is unknown.
  if (entries->empty() && !folder.empty()) {
    response.status = 404;
    response.set_content(R"({"error":"Entry not found"})", "application/json");
    return;
  }

  std::size_t cursor = 0;
  // The cursor is the index of the page's first entry: five entries with a page size of 2 give
  // cursors 0, 2 and 4, and the page from 4 has no next link.
  if (request.has_param("cursor")) cursor = std::stoul(request.get_param_value("cursor"));
  const std::size_t end = std::min(entries->size(), cursor + pageSize);
  std::string page = "[";
  for (std::size_t i = cursor; i < end; ++i) {
    if (i > cursor) page += ',';
    page += (*entries)[i];
  }
  page += ']';

  const std::string firstPage =
      baseUrl() + "/api/models/" + repo + "/tree/main" + (folder.empty() ? "" : "/" + folder);
  if (end < entries->size()) {
    response.set_header("Link", "<" + firstPage + "?cursor=" + std::to_string(end) + ">; rel=\"next\"");
  } else if (loop) {
    // The last page links back to the first instead of ending. The fault is used up here, so
    // unless another is queued the second lap ends normally.
    takeFault(key);
    response.set_header("Link", "<" + firstPage + ">; rel=\"next\"");
  }
  response.status = 200;
  response.set_content(page, "application/json");
}

// The caller must hold mutex_, since this reads the repositories and fills the cache. An unknown
// repository gives null, while an unknown folder gives an empty list.
std::shared_ptr<const std::vector<std::string>> HubTestServer::listingEntries(const std::string& repo,
                                                                              const std::string& folder) {
  const auto found = repos_.find(repo);
  if (found == repos_.end()) return nullptr;
  const std::string key = repo + ":" + folder;
  if (const auto cached = listings_.find(key); cached != listings_.end()) return cached->second;

  // The trailing slash keeps folder "a" from matching "ab/x".
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::set<std::string> folders;
  // Sorted by path, so files and folders mix in one fixed order and a cursor means the same on
  // each request.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& [path, file] : found->second) {
    if (path.rfind(prefix, 0) != 0) continue;
    const std::string rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      // Deeper files collapse into their first folder: listing "a", the file "a/b/c.bin" leaves
      // "b/c.bin" and yields one directory entry "a/b", however many files it holds.
      const std::string child = prefix + rest.substr(0, slash);
      if (folders.insert(child).second)
        byPath[child] = {{"type", "directory"}, {"oid", "0"}, {"size", 0}, {"path", child}};
      continue;
    }
    nlohmann::json entry = {{"type", "file"}, {"oid", "0"}, {"path", path}};
    if (file.listedSize) entry["size"] = *file.listedSize;
    if (file.listedSha256) {
      // Only a file with a listed SHA-256 gets an lfs entry; its size follows the listed size, not
      // the real one.
      entry["lfs"] = {{"oid", *file.listedSha256}};
      if (file.listedSize) entry["lfs"]["size"] = *file.listedSize;
    }
    byPath[path] = std::move(entry);
  }
  auto entries = std::make_shared<std::vector<std::string>>();
  entries->reserve(byPath.size());
  for (const auto& [path, entry] : byPath) entries->push_back(entry.dump());
  listings_[key] = entries;
  return entries;
}

// Sends the head once, if there is one, and then the piece again and again until the server is
// stopping or a write fails.
void HubTestServer::sendForever(httplib::Response& response, const char* contentType, std::string head,
                                std::string piece) {
  response.status = 200;
  // No length: the body is sent chunked and never ends.
  response.set_chunked_content_provider(
      contentType, [this, head = std::move(head), piece = std::move(piece), sentHead = false](
                       std::size_t, httplib::DataSink& sink) mutable {
        // Without this check a client that keeps reading would hold the handler's thread forever
        // during shutdown.
        if (server_.stopping()) return false;
        if (!sentHead && !head.empty()) {
          sentHead = true;
          return sink.write(head.data(), head.size());
        }
        return sink.write(piece.data(), piece.size());
      });
}

void HubTestServer::serveFile(const httplib::Request& request, httplib::Response& response) {
  LoopbackServer::disableAutomaticRanges(request);
  const Request recorded = record(request);
  const std::string repo = request.matches[1];
  const std::string path = request.matches[2];
  // HEAD branches off before the file fault is taken, so a probe does not use up a fault meant for
  // the download.
  if (request.method == "HEAD") {
    File file;
    {
      platform::MutexLock lock(mutex_);
      const auto found = repos_.find(repo);
      if (found == repos_.end() || !found->second.count(path)) {
        response.status = 404;
        return;
      }
      file = found->second.at(path);
    }
    serveHead(request, response, file, repo, path);
    return;
  }
  // Taken before the file is looked up, so a request for an unknown file uses up a fault too.
  const std::optional<HttpFault> fault = takeFault("file:" + repo + ":" + path);

  File file;
  {
    platform::MutexLock lock(mutex_);
    const auto found = repos_.find(repo);
    if (found == repos_.end() || !found->second.count(path)) {
      response.status = 404;
      response.set_content("Entry not found", "text/plain");
      return;
    }
    // Copies the metadata and shares the bytes, so the rest runs without the lock on one
    // consistent state.
    file = found->second.at(path);
  }

  using Kind = HttpFault::Kind;
  if (fault && fault->kind == Kind::status) {
    response.status = fault->status;
    if (fault->retryAfter) response.set_header("Retry-After", *fault->retryAfter);
    // A scripted 416 still tells the file's real size, as a refused range would.
    if (fault->status == 416)
      response.set_header("Content-Range", "bytes */" + std::to_string(file.content->size()));
    response.set_content(R"({"error":"scripted failure"})", "application/json");
    return;
  }
  if (fault && fault->kind == Kind::htmlPage) {
    response.status = 200;
    response.set_content(kHtmlPage, fault->contentType.c_str());
    return;
  }
  if (fault && fault->kind == Kind::redirect) {
    response.status = 302;
    response.set_header("Location", fault->location);
    return;
  }
  if (fault && fault->kind == Kind::endless) {
    sendForever(response, "application/octet-stream", "", std::string(kChunk, '\0'));
    return;
  }

  // The faults below replace this pointer with an altered copy; the stored file and its validators
  // stay as they were.
  std::shared_ptr<const std::string> content = file.content;
  if (fault && fault->kind == Kind::wrongSize) {
    content = std::make_shared<const std::string>(*content + std::string(fault->bytes, 'x'));
  }
  if (fault && fault->kind == Kind::otherBytes) {
    std::string inverted = *content;
    for (char& byte : inverted) byte = static_cast<char>(~byte);
    content = std::make_shared<const std::string>(std::move(inverted));
  }
  // Measured after the changes, so ranges and lengths agree with the bytes actually sent.
  const auto size = static_cast<std::int64_t>(content->size());

  std::int64_t start = 0;
  const auto range = recorded.header("range");
  const auto ifRange = recorded.header("if-range");
  // With If-Range, the range counts only if the value equals the current tag or date. Otherwise
  // the whole file goes out with 200, as for a file that has changed.
  const bool rangeHonoured = !(fault && fault->kind == Kind::ignoreRange) &&
                             (!ifRange || *ifRange == file.etag || *ifRange == file.lastModified);
  if (range && rangeHonoured) {
    if (const auto offset = rangeStart(*range)) {
      if (*offset >= size) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      start = *offset;
    }
  }
  // The requested end is ignored: "bytes=40-" on 100 bytes gives "bytes 40-99/100" and 60 bytes. A
  // range from 0 is answered as a plain 200.
  response.status = start > 0 ? 206 : 200;
  if (start > 0) {
    response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) +
                                             "/" + std::to_string(size));
  }
  if (!file.etag.empty()) response.set_header("ETag", file.etag);
  if (!file.lastModified.empty()) response.set_header("Last-Modified", file.lastModified);
  if (const std::string commitHash = commit(repo); !commitHash.empty())
    response.set_header("X-Repo-Commit", commitHash);

  if (size == start) {  // httplib treats a provider of length 0 as one without a length
    response.set_content("", "application/octet-stream");
    return;
  }
  // A value of -1 switches a limit off. One request takes one fault, so at most one of the three
  // is active.
  const std::int64_t cut = fault && fault->kind == Kind::cutAfter ? fault->bytes : -1;
  const std::int64_t stallAt = fault && fault->kind == Kind::stallAfter ? fault->bytes : -1;
  const auto stall = fault ? fault->stall : std::chrono::milliseconds(0);
  const std::int64_t holdAt = fault && fault->kind == Kind::holdAt ? fault->bytes : -1;
  // The provider is called once per chunk, so these flags live outside it to make the pause and
  // the hold happen only once per transfer.
  auto stalled = std::make_shared<bool>(false);
  auto held = std::make_shared<bool>(false);
  {
    platform::MutexLock lock(mutex_);
    maxActiveTransfers_ = std::max(maxActiveTransfers_, ++activeTransfers_);
  }
  // A transfer stops counting as active just before its last bytes go out: the client
  // cannot start its next request earlier, whereas the provider's release runs only
  // after the connection's bookkeeping and may overlap the next request.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto finish = [this, finished] {
    // Reached from the last chunk and again from the release callback, and the exchange lets only
    // the first count. A cut transfer never sends its last chunk, so there the release does it.
    if (finished->exchange(true)) return;
    platform::MutexLock lock(mutex_);
    --activeTransfers_;
  };
  response.set_content_provider(
      static_cast<std::size_t>(size - start), "application/octet-stream",
      [this, content, start, size, cut, stallAt, stall, stalled, holdAt, held, finish](
          std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        auto position = static_cast<std::int64_t>(offset);
        std::int64_t chunk = std::min<std::int64_t>(static_cast<std::int64_t>(length), kChunk);
        if (cut >= 0) {
          // Returning false ends the connection short of the promised length. With a cut at
          // 300000, the calls send 262144 bytes, then 37856, then stop.
          if (position >= cut) return false;
          chunk = std::min(chunk, cut - position);
        }
        if (stallAt >= 0 && !*stalled) {
          if (position >= stallAt) {
            const auto until = std::chrono::steady_clock::now() + stall;
            // Sleeps in short steps so that a stopping server need not sit out the whole stall.
            while (std::chrono::steady_clock::now() < until && !server_.stopping())
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *stalled = true;
          } else {
            // Shortens the chunk to end exactly at the stall point, so the client has all bytes
            // before it when the pause begins.
            chunk = std::min(chunk, stallAt - position);
          }
        }
        if (holdAt >= 0 && !*held) {
          if (start + position >= holdAt) {
            *held = true;
            hold();
          } else {
            // Converts the file offset to what is left in this body, so the bytes before the hold
            // are sent first.
            chunk = std::min(chunk, holdAt - start - position);
          }
        }
        if (start + position + chunk >= size) finish();
        return sink.write(content->data() + start + position, static_cast<std::size_t>(chunk));
      },
      [finish](bool) { finish(); });
}

void HubTestServer::serveHead(const httplib::Request&, httplib::Response& response, const File& file,
                              const std::string& repo, const std::string& path) {
  if (const auto fault = takeFault("head:" + repo + ":" + path)) {
    // Any fault but a redirect answers with its status alone, without the file's headers.
    if (fault->kind != HttpFault::Kind::redirect) {
      response.status = fault->status;
      return;
    }
    // Like the hub's redirect to where the bytes are stored, it names the file's commit
    // and linked validators itself.
    response.status = 302;
    response.set_header("Location", fault->location);
  } else {
    response.status = 200;
  }
  const auto size = static_cast<std::int64_t>(file.content->size());
  if (const std::string commitHash = commit(repo); !commitHash.empty())
    response.set_header("X-Repo-Commit", commitHash);
  if (!file.etag.empty()) response.set_header("ETag", file.etag);
  if (file.linked) {
    response.set_header("X-Linked-Etag", file.etag);
    // By default the real length, which may differ from the size the listing claims.
    response.set_header("X-Linked-Size", file.linkedSize ? *file.linkedSize : std::to_string(size));
  }
  for (const auto& [name, value] : file.headHeaders) response.set_header(name, value);
  // The redirect has its headers by now and needs no content; only a 200 goes on to declare the
  // file's length.
  if (response.status != 200) return;
  auto content = file.content;
  response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                [content](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(content->data() + offset, length);
                                });
}

void HubTestServer::serveRevision(const httplib::Request& request, httplib::Response& response) {
  LoopbackServer::disableAutomaticRanges(request);
  record(request);
  const std::string repo = request.matches[1];
  // Whatever its kind, a revision fault is answered with its status and an error body.
  if (const auto fault = takeFault("revision:" + repo)) {
    response.status = fault->status;
    response.set_content(R"({"error":"scripted failure"})", "application/json");
    return;
  }
  nlohmann::json siblings = nlohmann::json::array();
  {
    platform::MutexLock lock(mutex_);
    const auto found = repos_.find(repo);
    // Only "main" exists; any other revision gets the same 404 as an unknown repository.
    if (found == repos_.end() || request.matches[2] != "main") {
      response.status = 404;
      response.set_content(R"({"error":"Repository not found"})", "application/json");
      return;
    }
    // Names files by their full paths across all folders, unlike a listing, which shows one level.
    for (const auto& [path, file] : found->second) siblings.push_back({{"rfilename", path}});
  }
  response.status = 200;
  response.set_content(nlohmann::json{{"siblings", siblings}}.dump(), "application/json");
}

}  // namespace testing_support
