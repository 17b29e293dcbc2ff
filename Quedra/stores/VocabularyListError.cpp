/*
 * Builds the errors for a list that cannot be read, each with fixed wording or, for a single
 * entry, its position and cause.
 */
#include "Quedra/stores/VocabularyListError.hpp"

#include <string>

namespace quedra {

VocabularyListError VocabularyListError::notJson() { return {Kind::notJson, "not valid JSON"}; }

VocabularyListError VocabularyListError::notAnArray() {
  return {Kind::notAnArray, "not a JSON array of entries"};
}

// Position 2 with cause "x" gives "entry 2: x".
VocabularyListError VocabularyListError::badEntry(std::size_t position, std::string_view cause) {
  return {Kind::badEntry, "entry " + std::to_string(position) + ": " + std::string(cause)};
}

}  // namespace quedra
