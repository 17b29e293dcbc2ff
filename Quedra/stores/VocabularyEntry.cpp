/*
 * Converts the vocabulary list to and from its stored JSON. Strict reading is done in one place,
 * and the lenient form only turns its list error into nullopt.
 */
#include "Quedra/stores/VocabularyEntry.hpp"

#include <nlohmann/json.hpp>

#include "Quedra/stores/JsonFields.hpp"
#include "Quedra/stores/VocabularyListError.hpp"

namespace quedra {

std::string VocabularyEntry::encodeList(const std::vector<VocabularyEntry>& entries) {
  // The ordered type keeps the keys as inserted: id, source, replacement. The plain json type
  // would sort them by name.
  auto array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    array.push_back(
        {{"id", entry.id.string()}, {"source", entry.source}, {"replacement", entry.replacement}});
  }
  return json_fields::compact(array, "vocabulary");
}

std::vector<VocabularyEntry> VocabularyEntry::readList(std::string_view bytes) {
  nlohmann::json array;
  try {
    array = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception&) {
    throw VocabularyListError::notJson();
  }
  if (!array.is_array()) throw VocabularyListError::notAnArray();
  std::vector<VocabularyEntry> entries;
  for (const auto& object : array) {
    // One bad entry rejects the whole list, so a caller never gets part of it.
    try {
      entries.push_back({json_fields::uuid(object, "id"), json_fields::string(object, "source"),
                         json_fields::string(object, "replacement")});
    } catch (const platform::JsonFieldError& error) {
      // `entries` holds what was read so far: after two good entries its size is 2, and the error
      // names entry 3.
      throw VocabularyListError::badEntry(entries.size() + 1, error.what());
    }
  }
  return entries;
}

std::optional<std::vector<VocabularyEntry>> VocabularyEntry::decodeList(std::string_view bytes) {
  try {
    return readList(bytes);
  } catch (const VocabularyListError&) {
    return std::nullopt;
  }
}

}  // namespace quedra
