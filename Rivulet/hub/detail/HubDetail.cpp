/*
 * Helpers for file placement, response checks, client choice and log text, each a free function
 * that keeps no state between calls.
 */
#include "Rivulet/hub/detail/HubDetail.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Rivulet/hub/HFClient.hpp"
#include "platform/core/Error.hpp"

namespace rivulet::detail {

namespace fs = std::filesystem;

// Looks at the link itself, not its target, so a dangling link counts as present; a status that
// can't be read counts as absent.
bool existsAt(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void createEmptyFile(const fs::path& path) {
  // Without O_TRUNC an existing file keeps its content.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void moveIntoPlace(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  // rename() can't replace a non-empty folder, so the target is cleared first; a failed removal is
  // ignored here and left for the rename to report.
  if (existsAt(to)) fs::remove_all(to, ignored);
  if (::rename(from.c_str(), to.c_str()) != 0) throw platform::PosixError::fromErrno("rename", to.string());
}

std::optional<std::string> htmlContentType(const platform::HttpResponse& response) {
  auto type = response.headers.value("Content-Type");
  if (!type) return std::nullopt;
  for (char& c : *type) {
    // Media types are case-insensitive: "Text/HTML; charset=UTF-8" is matched and returned as
    // "text/html; charset=utf-8".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (type->find("text/html") == std::string::npos) return std::nullopt;
  return type;
}

std::shared_ptr<const platform::HttpClient> sessionFor(
    const std::optional<platform::HttpClientConfiguration>& configuration) {
  // Each call with a configuration builds a new client, so callers that want to reuse one must
  // keep the pointer.
  if (configuration) return std::make_shared<const platform::HttpClient>(*configuration);
  return HFClient::session();
}

std::int64_t totalBytes(const std::vector<RemoteFile>& files) {
  std::int64_t total = 0;
  for (const auto& file : files) {
    // Saturates: listings bound each size, not how many files there are.
    if (__builtin_add_overflow(total, std::max<std::int64_t>(file.size, 0), &total)) return INT64_MAX;
  }
  return total;
}

std::string quotedList(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "\"" + names[i] + "\"";
  }
  return out + "]";
}

}  // namespace rivulet::detail
