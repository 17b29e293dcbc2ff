/*
 * Reads a token's text from a configuration entry that is either a string or a dictionary with
 * "content"; an entry of another kind gives nothing.
 */
#include "Tallow/tokenizers/TokenEntry.hpp"

namespace tallow {

std::optional<std::string> unknownTokenFromConfig(const Config& tokenizerConfig) {
  return addedTokenAsString(tokenizerConfig.member("unkToken"));
}

std::optional<std::string> addedTokenAsString(const std::optional<Config>& entry) {
  if (!entry) return std::nullopt;
  if (auto text = entry->string()) return text;
  if (entry->kind() == Config::Kind::dictionary) return entry->member("content").string();
  return std::nullopt;
}

}  // namespace tallow
