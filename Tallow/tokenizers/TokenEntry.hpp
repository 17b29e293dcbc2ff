// Readers of token entries in tokenizer configurations: a token given as a string or as an
// object with a string "content". Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "Tallow/config/Config.hpp"

namespace tallow {

// "unk_token" of a tokenizer configuration: its "content" when an object, itself when a
// string, else nothing.
std::optional<std::string> unknownTokenFromConfig(const Config& tokenizerConfig);
// The text of a token entry: the string itself, or the "content" string of an object.
std::optional<std::string> addedTokenAsString(const std::optional<Config>& entry);

}  // namespace tallow
