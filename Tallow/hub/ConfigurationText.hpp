// The text of one JSON file of a repository (config.json, tokenizer.json, ...) read into a
// Config value.
#pragma once

#include <filesystem>
#include <string>

#include "Tallow/config/Config.hpp"

namespace tallow {

// Objects and arrays may nest this deep; tokenizer files nest a handful of levels, so a
// deeper one is damaged or hostile, and reading it would exhaust the stack. The conversion
// to a Config takes as deep a tree.
inline constexpr int kMaxConfigurationDepth = Config::maxDepth;

// Throws HubClientError::jsonSerialization for text that is not JSON (naming `fileUrl`),
// HubClientError::parse for a document that is not an object or nests too deep.
Config configurationFromText(const std::string& text, const std::filesystem::path& fileUrl);

}  // namespace tallow
