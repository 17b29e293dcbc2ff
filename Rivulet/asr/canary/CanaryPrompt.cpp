/*
 * Reads the decoder's start ids and stop id from text metadata, or falls back to the built-in
 * pair. The two values are accepted only together, so ids from the metadata are never mixed with
 * built-in ones.
 */
#include "Rivulet/asr/canary/CanaryPrompt.hpp"

#include <charconv>
#include <optional>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/canary/CanaryConfig.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace contract = platform::contract::canary;

// Space-separated whole numbers from 0, at least one; nothing else between them.
std::optional<std::vector<std::int32_t>> parseIds(const std::string& text) {
  std::vector<std::int32_t> ids;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at != end) {
    // Exactly one space must come before each id but the first. "7 4 16" gives 7, 4, 16, while
    // "7,4" fails at the comma. "7  4" and "7 " fail too, because `from_chars` skips no spaces and
    // needs a digit after the separator.
    if (!ids.empty()) {
      if (*at != ' ') return std::nullopt;
      ++at;
    }
    std::int32_t id = 0;
    const auto [next, error] = std::from_chars(at, end, id);
    // `from_chars` accepts a minus sign, hence the test for negative ids; a number too large for
    // 32 bits comes back as an error.
    if (error != std::errc() || next == at || id < 0) return std::nullopt;
    ids.push_back(id);
    at = next;
  }
  // Empty text never enters the loop and is refused here.
  if (ids.empty()) return std::nullopt;
  return ids;
}

std::vector<std::int32_t> requiredIds(const std::string& value, std::string_view key) {
  auto ids = parseIds(value);
  if (!ids)
    throw ASRError::processingFailed("Canary decoder metadata " + std::string(key) +
                                     " is not a list of token ids");
  return *ids;
}

}  // namespace

CanaryPrompt CanaryPrompt::standard() {
  return {{CanaryConfig::promptEnTranscribePnc.begin(), CanaryConfig::promptEnTranscribePnc.end()},
          CanaryConfig::eosId};
}

CanaryPrompt CanaryPrompt::fromMetadata(const std::map<std::string, std::string>& metadata) {
  const auto prompt = metadata.find(std::string(contract::promptIdsKey));
  const auto end = metadata.find(std::string(contract::endIdKey));
  if (prompt == metadata.end() && end == metadata.end()) return standard();
  if (prompt == metadata.end() || end == metadata.end())
    throw ASRError::processingFailed("Canary decoder metadata holds only one of " +
                                     std::string(contract::promptIdsKey) + " and " +
                                     std::string(contract::endIdKey));
  // The end value goes through the same list parser, so "3" passes and "3 4" is refused by the
  // count below.
  const std::vector<std::int32_t> endIds = requiredIds(end->second, contract::endIdKey);
  if (endIds.size() != 1)
    throw ASRError::processingFailed("Canary decoder metadata " + std::string(contract::endIdKey) +
                                     " is not one token id");
  return {requiredIds(prompt->second, contract::promptIdsKey), endIds.front()};
}

}  // namespace rivulet
