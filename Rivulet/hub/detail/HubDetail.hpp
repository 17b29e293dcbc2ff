// Small helpers shared by the hub's downloaders; not part of the package's interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/hub/RemoteFile.hpp"
#include "platform/net/HttpClient.hpp"

namespace rivulet::detail {

// True when anything (file, folder, link) is at `path`.
bool existsAt(const std::filesystem::path& path);
// Creates an empty file at `path` if nothing is there; failures are ignored.
void createEmptyFile(const std::filesystem::path& path);
// Replaces whatever is at `to` with `from` (renamed). Throws platform::PosixError when
// the rename fails; `from` then stays.
void moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);

// The lower-cased "Content-Type" when it names text/html, else nullopt.
std::optional<std::string> htmlContentType(const platform::HttpResponse& response);

// A client made from `configuration`, or the shared hub client without one.
std::shared_ptr<const platform::HttpClient> sessionFor(
    const std::optional<platform::HttpClientConfiguration>& configuration);

// The listed sizes summed, negative ones as 0.
std::int64_t totalBytes(const std::vector<RemoteFile>& files);
// ["a", "b"]: names as the hub's log lines quote them.
std::string quotedList(const std::vector<std::string>& names);

}  // namespace rivulet::detail
