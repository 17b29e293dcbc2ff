/*
 * Holds a copy of the settings and later writes back only what differs from it.
 */
#include "Quedra/selftest/harness/CheckState.hpp"

#include <string>
#include <vector>

#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra::selftest {

CheckState CheckState::take() {
  CheckState state;
  state.settings_ = platform::UserDefaults::standard().dictionaryRepresentation();
  return state;
}

// With {a: 1, b: 2} taken and {a: 1, b: 3, c: 4} found, c is removed, b is set to 2 and a is not
// written. The settings go back first because the store at the end works from the saved
// vocabulary.
void CheckState::restore() const {
  auto& defaults = platform::UserDefaults::standard();
  const auto now = defaults.dictionaryRepresentation();
  std::vector<std::string> added;
  for (const auto& [key, value] : now)
    if (!settings_.contains(key)) added.push_back(key);
  for (const auto& key : added) defaults.remove(key);
  for (const auto& [key, value] : settings_) {
    const auto found = now.find(key);
    if (found == now.end() || !(found->second == value)) defaults.set(key, value);
  }
  // A store over the saved vocabulary makes the rule table hold exactly its rules.
  VocabularyStore saved;
}

}  // namespace quedra::selftest
