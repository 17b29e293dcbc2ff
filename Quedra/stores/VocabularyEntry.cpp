#include "Quedra/stores/VocabularyEntry.hpp"

#include <nlohmann/json.hpp>

#include "Quedra/stores/JsonFields.hpp"

namespace quedra {

std::string VocabularyEntry::encodeList(const std::vector<VocabularyEntry>& entries) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    array.push_back(
        {{"id", entry.id.string()}, {"source", entry.source}, {"replacement", entry.replacement}});
  }
  return json_fields::compact(array, "vocabulary");
}

std::optional<std::vector<VocabularyEntry>> VocabularyEntry::decodeList(std::string_view bytes) {
  try {
    const auto array = nlohmann::json::parse(bytes);
    if (!array.is_array()) return std::nullopt;
    std::vector<VocabularyEntry> entries;
    for (const auto& object : array) {
      entries.push_back({json_fields::uuid(object, "id"), json_fields::string(object, "source"),
                         json_fields::string(object, "replacement")});
    }
    return entries;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quedra
