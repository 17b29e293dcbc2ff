// A stand-in for the model hub on 127.0.0.1: serves repositories of in-memory files through
// the hub's tree listing ("/api/models/<repo>/tree/main[/<folder>]", JSON pages joined by
// "Link" headers) and its file URLs ("/<repo>/resolve/main/<path>", with Range, If-Range,
// ETag and Last-Modified; a stored file's listing entry carries "lfs" with its SHA-256 and
// size), the revision listing ("/api/models/<repo>/revision/<rev>",
// {"siblings": [{"rfilename": ...}]}) and HEAD answers with "X-Repo-Commit" and, for linked
// files, "X-Linked-Etag" and "X-Linked-Size"; and plays scripted faults. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "tests/support/http/LoopbackServer.hpp"

namespace testing_support {

// One misbehaviour, played once by the next request it applies to.
struct HttpFault {
  enum class Kind {
    status,          // answers `status` (with `retryAfter` when set) and a short JSON body
    htmlPage,        // 200 with an HTML page; `contentType` says what the head claims
    cutAfter,        // announces the whole body, sends `bytes` of it and drops the connection
    stallAfter,      // sends `bytes`, then holds the connection silent for `stall`
    ignoreRange,     // answers 200 with the whole file whatever the request's Range
    wrongSize,       // serves the file with `bytes` more bytes than it has
    redirect,        // answers 302 to `location`
    paginationLoop,  // listing: the last page's "Link" points back to the first page
    holdAt,          // sends the file up to byte `bytes`, then holds the connection until released
    endless,         // 200 without Content-Length and a body that never ends: zeros for a file,
                     // an array of entries that never closes for a listing
    otherBytes,      // answers as usual (a range too) with every byte of the body inverted
  };
  Kind kind = Kind::status;
  int status = 0;
  std::optional<std::string> retryAfter;
  std::string contentType = "text/html; charset=utf-8";
  std::int64_t bytes = 0;
  std::chrono::milliseconds stall{0};
  std::string location;

  static HttpFault statusCode(int status, std::optional<std::string> retryAfter = std::nullopt);
  static HttpFault html(std::string contentType = "text/html; charset=utf-8");
  static HttpFault cutAfter(std::int64_t bytes);
  static HttpFault stallAfter(std::int64_t bytes, std::chrono::milliseconds stall);
  static HttpFault ignoringRange();
  static HttpFault wrongSize(std::int64_t extraBytes);
  static HttpFault redirectTo(std::string location);
  static HttpFault loopingPages();
  // Counts `byte` from the start of the file, not of the body: a ranged request starting at
  // or past it is held before its first byte.
  static HttpFault holdingAt(std::int64_t byte);
  static HttpFault endlessBody();
  static HttpFault invertedBytes();
};

class HubTestServer {
 public:
  struct Request {
    std::string path;  // decoded path, without the query
    std::string query;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::optional<std::string> header(const std::string& lowerCaseName) const;
  };

  HubTestServer();
  ~HubTestServer();

  std::string baseUrl() const { return server_.baseUrl(); }

  // Adds (or replaces) a file of a repository ("Org/name"); folders follow from the paths.
  void addFile(const std::string& repo, const std::string& path, std::string content);
  // The size the listing gives for a file: nullopt leaves "size" out of its entry.
  void setListedSize(const std::string& repo, const std::string& path, std::optional<std::int64_t> size);
  // The SHA-256 the listing gives for a file, in the "lfs" object of its entry with the listed
  // size, as the hub lists a stored file; nullopt (the default) lists no "lfs" object.
  void setListedSha256(const std::string& repo, const std::string& path, std::optional<std::string> sha256);
  // Lists the file as stored, with the SHA-256 of its content.
  void listAsStored(const std::string& repo, const std::string& path);
  // Validators of a file; an empty text leaves the header out. By default every file has a
  // strong ETag and a Last-Modified date.
  void setValidators(const std::string& repo, const std::string& path, std::string etag,
                     std::string lastModified);
  // Entries per listing page (default 1000).
  void setPageSize(std::size_t entries);

  // Queues a fault for the next request of a file, or of a folder's listing ("" = root).
  void addFileFault(const std::string& repo, const std::string& path, HttpFault fault);
  void addListingFault(const std::string& repo, const std::string& folder, HttpFault fault);
  // Faults of HEAD requests of a file (status and redirect; a redirect carries the file's
  // commit and validators as its answer would), and of the revision listing.
  void addHeadFault(const std::string& repo, const std::string& path, HttpFault fault);
  void addRevisionFault(const std::string& repo, HttpFault fault);
  // The commit every file answer of the repository names ("X-Repo-Commit"); "" leaves it out.
  void setCommit(const std::string& repo, std::string commit);
  std::string commit(const std::string& repo) const;
  // A linked file's HEAD answer carries "X-Linked-Etag" and "X-Linked-Size" (`linkedSize`
  // when given, else the real size).
  void setLinked(const std::string& repo, const std::string& path, bool linked,
                 std::optional<std::string> linkedSize = std::nullopt);
  // Extra header fields of a file's HEAD answers.
  void setHeadHeader(const std::string& repo, const std::string& path, std::string name, std::string value);

  std::vector<Request> requests() const;
  // Requests of one file's URL, in order.
  std::vector<Request> fileRequests(const std::string& repo, const std::string& path) const;
  std::size_t listingRequestCount() const;
  // The most file bodies that were being sent at the same moment.
  int maxConcurrentFileTransfers() const;
  void clearRequests();

  LoopbackServer& loopback() { return server_; }

  // True once a transfer holds (HttpFault::holdAt), false when none did within `patience`
  // (a caller polls its own state between calls).
  bool waitUntilHeld(std::chrono::milliseconds patience);
  // Lets every held transfer go on.
  void releaseHeld();

 private:
  struct File {
    std::shared_ptr<const std::string> content;
    std::optional<std::int64_t> listedSize;
    std::optional<std::string> listedSha256;
    std::string etag;
    std::string lastModified;
    bool linked = false;
    std::optional<std::string> linkedSize;
    std::map<std::string, std::string> headHeaders;
  };

  void serveListing(const httplib::Request& request, httplib::Response& response);
  void serveFile(const httplib::Request& request, httplib::Response& response);
  void serveHead(const httplib::Request& request, httplib::Response& response, const File& file,
                 const std::string& repo, const std::string& path);
  void serveRevision(const httplib::Request& request, httplib::Response& response);
  Request record(const httplib::Request& request);
  std::optional<HttpFault> takeFault(const std::string& key);
  // Blocks a transfer until releaseHeld() or the server's end.
  void hold();
  // The JSON text of every entry of a folder's listing ("" = root), in the hub's order; built
  // once per folder until the files change, so each page costs its own entries only. Null
  // when the repository is unknown. Called with mutex_ held.
  std::shared_ptr<const std::vector<std::string>> listingEntries(const std::string& repo,
                                                                 const std::string& folder);
  // Sends `piece` over and over until the client goes or the server stops.
  void sendForever(httplib::Response& response, const char* contentType, std::string head, std::string piece);

  mutable platform::Mutex mutex_;
  std::map<std::string, std::map<std::string, File>> repos_;
  std::map<std::string, std::shared_ptr<const std::vector<std::string>>> listings_;
  std::map<std::string, std::deque<HttpFault>> faults_;
  std::map<std::string, std::string> commits_;
  std::vector<Request> requests_;
  std::size_t pageSize_ = 1000;
  int activeTransfers_ = 0;
  int maxActiveTransfers_ = 0;
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  int held_ = 0;                // transfers holding since the last release
  std::uint64_t releases_ = 0;  // releaseHeld() calls so far
  bool closing_ = false;        // the server is going away: nothing holds any more
  LoopbackServer server_;       // last: stops serving before the state above goes away
};

}  // namespace testing_support
