// One replacement rule of the user's vocabulary: a phrase as the recognizer hears it and
// the text written instead. A plain value.
//
// Stored form of the whole list: one compact JSON array, in list order, of objects
// {"id": upper-case UUID, "source": string, "replacement": string}. Reading needs all
// three keys in every object, accepts any key order and ignores other keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Uuid.hpp"

namespace quedra {

struct VocabularyEntry {
  platform::Uuid id;
  std::string source;       // trimmed, 1 to 100 characters
  std::string replacement;  // trimmed, 1 to 200 characters

  // The stored form of `entries`. Throws quedra::Error when a text is not valid UTF-8.
  static std::string encodeList(const std::vector<VocabularyEntry>& entries);
  // The list the stored bytes hold; nullopt when they are not such an array.
  static std::optional<std::vector<VocabularyEntry>> decodeList(std::string_view bytes);
  // The same, saying why not: throws VocabularyListError naming the first entry at fault.
  static std::vector<VocabularyEntry> readList(std::string_view bytes);

  friend bool operator==(const VocabularyEntry&, const VocabularyEntry&) = default;
};

}  // namespace quedra
