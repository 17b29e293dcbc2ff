// SHA-256 digests written as 64 lower-case hexadecimal digits (two per byte, in digest
// order, no separators): of a file's bytes and of a text's UTF-8 bytes; and the reading of
// a whole file. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quedra {

// The digest of the bytes of `text`.
std::string sha256Hex(std::string_view text);
// The bytes of the whole file at `path`; nullopt for a folder or when it cannot be read.
std::optional<std::string> fileBytes(const std::filesystem::path& path);
// The digest of the whole file at `path`, read a block at a time; nullopt for a folder or
// when it cannot be read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);

}  // namespace quedra
