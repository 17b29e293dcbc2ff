// The SHA-256 digest of a file on disk, as the model hub lists it for a stored file: 64
// lowercase hexadecimal digits. Free functions; thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Reads the whole file. Throws PosixError when it cannot be opened or read.
std::string sha256OfFile(const std::filesystem::path& file);
// The digest of bytes in memory.
std::string sha256Of(std::string_view bytes);

// Whether `text` is such a digest.
bool isSha256Digest(std::string_view text);

}  // namespace platform
