/*
 * Reads a JSON object of phoneme characters into a map and turns phoneme strings into id sequences
 * through it. Keys and input are both split by decodeUtf8 into code points, so a key that passes
 * load is the same unit that encode looks up. After load the map is only read.
 */
#include "Rivulet/tts/kokoro/KokoroAneVocab.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {

KokoroAneVocab KokoroAneVocab::load(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = platform::files::readOr(
      file,
      [&](const platform::PosixError& error) { throw KokoroAneError::vocabParseFailed(file, error.what()); });
  if (!bytes) throw KokoroAneError::vocabMissing(file);
  nlohmann::json json;
  try {
    json = platform::parseBoundedJson(*bytes);
  } catch (const std::exception& error) {  // not JSON, or nested too deep
    throw KokoroAneError::vocabParseFailed(file, error.what());
  }
  if (!json.is_object()) throw KokoroAneError::vocabParseFailed(file, "expected top-level JSON object");
  Map map;
  for (const auto& [key, value] : json.items()) {
    // A fractional value such as 5.5 or a key of two code points such as "ab" is passed over
    // without failing the load.
    if (!value.is_number_integer() || characterCount(key) != 1) continue;
    // Ids beyond 32 bits cannot be fed to the model; such a member is skipped like any other
    // unusable one.
    if (value.is_number_unsigned()) {
      // Unsigned values are compared as unsigned: read as a signed 64-bit number,
      // 18446744073709551615 would become -1 and pass the range check below.
      const auto id = value.get<std::uint64_t>();
      if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) continue;
      map[key] = static_cast<std::int32_t>(id);
    } else {
      const auto id = value.get<std::int64_t>();
      if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        continue;
      map[key] = static_cast<std::int32_t>(id);
    }
  }
  return KokoroAneVocab(std::move(map));
}

std::vector<std::int32_t> KokoroAneVocab::encode(std::string_view phonemes) const {
  const std::u32string characters = platform::unicode::decodeUtf8(phonemes);
  // The limit counts every code point, before unknown ones are dropped, so 511 characters are
  // refused even if few of them are in the map.
  if (characters.size() > static_cast<std::size_t>(KokoroAneConstants::maxPhonemeLength))
    throw KokoroAneError::phonemeSequenceTooLong(static_cast<long long>(characters.size()));
  std::vector<std::int32_t> ids{KokoroAneConstants::bosTokenId};
  std::string character;
  for (const char32_t codePoint : characters) {
    character.clear();
    platform::unicode::appendUtf8(character, codePoint);
    // An unknown character adds no id, so the result can be shorter than characterCount plus two;
    // an empty string gives just the start and end ids.
    if (const auto found = map_.find(character); found != map_.end()) ids.push_back(found->second);
  }
  ids.push_back(KokoroAneConstants::eosTokenId);
  return ids;
}

std::size_t KokoroAneVocab::characterCount(std::string_view phonemes) {
  return platform::unicode::decodeUtf8(phonemes).size();
}

}  // namespace rivulet
