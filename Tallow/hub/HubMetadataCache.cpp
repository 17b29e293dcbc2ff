/*
 * Writes and reads back the small text record that tells the hub client which commit and entity
 * tag a cached file belongs to, and hashes and lists cached files. The writer puts commit, tag and
 * time on lines of their own; the reader splits and trims them and parses the time strictly. A
 * record that fails any step is logged and deleted, so the caller sees the same result as for a
 * missing one. Nothing is kept in memory between calls apart from the logger.
 */
#include "Tallow/hub/HubMetadataCache.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <vector>

#include "Tallow/hub/EnvironmentError.hpp"
#include "Tallow/hub/HubClientError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/net/FileHash.hpp"

namespace tallow {
namespace fs = std::filesystem;
namespace {

const platform::Logger& hubLogger() {
  static const platform::Logger logger("", "");
  return logger;
}

// Splits at every line separator: LF, CR, NEL, LS and PS each count on their own.
std::vector<std::string> splitLines(const std::string& text) {
  // Starts with one piece, so empty text gives one empty line, and text that ends in a separator
  // gives a last empty piece.
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t separator = 0;
    // Vertical tab and form feed split as well. CR LF counts as two separators: "a\r\nb" gives
    // "a", "" and "b".
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C) {
      separator = 1;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      separator = 2;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      separator = 3;
    }
    if (separator) {
      pieces.emplace_back();
      i += separator;
    } else {
      pieces.back() += text[i++];
    }
  }
  return pieces;
}

std::string trimmed(const std::string& text) { return std::string(platform::unicode::trimWhitespace(text)); }

std::string timestampText(double seconds) {
  char buffer[64];
  // Gives the shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), seconds);
  std::string text(buffer, result.ptr);
  // Marks whole numbers as floating point: 1700000001 becomes 1700000001.0, while 1700000000,
  // shortened to 1.7e+09, already has a dot and stays.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// `what` must not be empty, because find would then match forever. The search restarts at the
// front after each removal.
std::string removingAll(std::string text, const std::string& what) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
  return text;
}

}  // namespace

std::optional<LocalDownloadFileMetadata> HubMetadataCache::readDownloadMetadata(
    const fs::path& metadataPath) const {
  std::error_code existsError;
  if (!fs::exists(metadataPath, existsError)) return std::nullopt;
  std::string problem;
  const char* format = nullptr;
  try {
    const auto content = platform::files::read(metadataPath);
    // The file can disappear between the existence check and the read; that counts as missing, not
    // as malformed.
    if (!content) return std::nullopt;
    if (!platform::unicode::isValidUtf8(*content))
      throw std::runtime_error("The file is not valid UTF-8 text.");
    const auto pieces = splitLines(*content);
    // A record from writeDownloadMetadata gives four pieces, the last one empty after the final
    // newline; only the first three are used.
    if (pieces.size() < 3)
      throw EnvironmentError::invalidMetadataError("Metadata file is missing required fields");
    const std::string stamp = trimmed(pieces[2]);
    double timestamp = 0;
    const auto parsed = std::from_chars(stamp.data(), stamp.data() + stamp.size(), timestamp);
    // The number must use up the whole line: for "12.5x" parsing stops at the x, and the record is
    // rejected.
    if (stamp.empty() || parsed.ec != std::errc() || parsed.ptr != stamp.data() + stamp.size()) {
      throw EnvironmentError::invalidMetadataError("Invalid timestamp format");
    }
    return LocalDownloadFileMetadata{trimmed(pieces[0]), trimmed(pieces[1]),
                                     removingAll(metadataPath.filename().string(), ".metadata"), timestamp};
  } catch (const EnvironmentError& error) {
    format = "Invalid metadata file %s: %s. Removing it from disk and continuing.";
    problem = error.what();
  } catch (const std::exception& error) {
    format = "Error reading metadata file %s: %s. Removing it from disk and continuing.";
    problem = error.what();
  }
  std::string message(format);
  message.replace(message.find("%s"), 2, "file://" + metadataPath.string());
  message.replace(message.find("%s"), 2, problem);
  hubLogger().error(message);
  std::error_code removeError;
  // Sits outside the try block, so the exception below reaches the caller. A file that is already
  // gone is no error here.
  fs::remove(metadataPath, removeError);
  if (removeError) {
    throw EnvironmentError::invalidMetadataError("Could not remove corrupted metadata file: " +
                                                 removeError.message());
  }
  return std::nullopt;
}

// Neither value may contain a line separator, or the reader would take the wrong lines for the tag
// and the time.
void HubMetadataCache::writeDownloadMetadata(const std::string& commitHash, const std::string& etag,
                                             const fs::path& metadataPath) const {
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string text = commitHash + "\n" + etag + "\n" + timestampText(now) + "\n";
  try {
    platform::files::createDirectories(metadataPath.parent_path(), 0755);
    // Replacing in one step means a concurrent reader finds the old record or the new one, not
    // half of one.
    platform::files::replaceAtomically(metadataPath, platform::files::temporaryBeside(metadataPath), text,
                                       0644);
  } catch (const std::exception& error) {
    throw EnvironmentError::fileWriteError("Failed to write metadata to " + metadataPath.string() + ": " +
                                           error.what());
  }
}

std::string HubMetadataCache::computeFileHash(const fs::path& file) {
  std::error_code error;
  // A folder is reported as not found, just like a missing path.
  if (!fs::is_regular_file(file, error)) throw HubClientError::fileNotFound(file.filename().string());
  return platform::sha256OfFile(file);
}

std::vector<fs::path> HubMetadataCache::getFileUrls(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  // A missing or unreadable folder gives an empty list; an error during the walk ends it with what
  // was found so far.
  if (error) return out;
  for (fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      // Has to happen before the next increment, which would otherwise descend into the hidden
      // folder. The starting folder's own name is not tested.
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tallow
