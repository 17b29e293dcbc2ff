/*
 * Reads the lexicon file into two local tables, filters both against the allowed tokens, and moves
 * them into the shared members once everything has succeeded. The mutex is held for the whole
 * load, so concurrent callers wait and then find the tables ready. Readers get their tables
 * through lexicons(), which is of use only after ensureLoaded has succeeded.
 */
#include "Rivulet/tts/common/LexiconAssetCache.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/TTSError.hpp"
#include "platform/core/BoundedJson.hpp"

namespace rivulet {
namespace {

// Checks the shape at each level and throws a runtime_error naming the offending entry;
// ensureLoaded turns that into its own error type.
LexiconAssetCache::Table readTable(const nlohmann::json& payload, const char* member) {
  if (!payload.contains(member))
    throw std::runtime_error(std::string("the member \"") + member + "\" is missing");
  const auto& object = payload.at(member);
  if (!object.is_object())
    throw std::runtime_error(std::string("the member \"") + member + "\" is not an object");
  LexiconAssetCache::Table table;
  for (const auto& [word, tokens] : object.items()) {
    if (!tokens.is_array())
      throw std::runtime_error(std::string("the entry \"") + word + "\" of \"" + member +
                               "\" is not an array");
    // The entry is created before its tokens are read, so an empty array still yields a word. It
    // also passes the filter, because any_of over no tokens is false.
    auto& list = table[word];
    for (const auto& token : tokens) {
      if (!token.is_string())
        throw std::runtime_error(std::string("the entry \"") + word + "\" of \"" + member +
                                 "\" holds a non-text token");
      list.push_back(token.get<std::string>());
    }
  }
  return table;
}

// Keeps the entries whose every token is allowed.
LexiconAssetCache::Table filtered(LexiconAssetCache::Table table,
                                  const std::set<std::string, std::less<>>& allowed) {
  std::erase_if(table, [&](const auto& entry) {
    return std::any_of(entry.second.begin(), entry.second.end(),
                       [&](const std::string& token) { return !allowed.contains(token); });
  });
  return table;
}

}  // namespace

void LexiconAssetCache::ensureLoaded(const std::filesystem::path& modelFolder,
                                     const std::set<std::string, std::less<>>& allowedTokens) {
  platform::MutexLock lock(mutex_);
  // Once loaded, a call with another folder or token set returns here and keeps the tables
  // filtered for the earlier one.
  if (isLoaded_ && !caseSensitiveWordToPhonemes_.empty()) return;
  const auto file = modelFolder / fileName;
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  std::error_code existsError;
  if (!std::filesystem::exists(file, existsError))
    throw TTSError::processingFailed("Missing lexicon cache (expected us_lexicon_cache.json)");
  Table lower;
  Table caseSensitive;
  try {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    // A failed open leaves the stream in a fail state, which is noticed here before the empty text
    // reaches the parser.
    if (!stream) throw std::runtime_error("the file could not be read");
    const auto payload = platform::parseBoundedJson(contents.str());
    if (!payload.is_object()) throw std::runtime_error("the file does not hold a JSON object");
    lower = filtered(readTable(payload, "lower"), allowedTokens);
    caseSensitive = filtered(readTable(payload, "caseSensitive"), allowedTokens);
  } catch (const std::exception& error) {
    wordToPhonemes_.clear();
    caseSensitiveWordToPhonemes_.clear();
    isLoaded_ = false;
    throw TTSError::processingFailed(std::string("Failed to load lexicon cache: ") + error.what());
  }
  // Checked before the members are touched, so tables from an earlier load survive this failure.
  // An empty case-sensitive table is accepted.
  if (lower.empty())
    throw TTSError::processingFailed("us_lexicon_cache.json had no entries within the allowed token set");
  // Taken before the move, since a moved-from map has no guaranteed size.
  const auto count = lower.size();
  wordToPhonemes_ = std::move(lower);
  caseSensitiveWordToPhonemes_ = std::move(caseSensitive);
  isLoaded_ = true;
  AppLogger("LexiconAssetCache").info("Loaded lexicon cache: " + std::to_string(count) + " entries");
}

LexiconAssetCache::Lexicons LexiconAssetCache::lexicons() const {
  platform::MutexLock lock(mutex_);
  // Copies both tables under the lock, so a later load cannot change what the caller holds.
  return {wordToPhonemes_, caseSensitiveWordToPhonemes_};
}

}  // namespace rivulet
