// What Home says under its status line while the user's changes are not all saved, or
// after a store found its file damaged: one sentence per store, in the store's own words.
// A pure function of the stores; main thread only.
#pragma once

#include <optional>
#include <string>

namespace platform {
class UserDefaults;
}

namespace quedra {

class HistoryStore;
class StatsStore;
class VocabularyStore;

// Nullopt when every store holds only saved changes and read its file whole. `vocabulary`
// may be null. The vocabulary is kept in the settings file: while that cannot be written
// the settings' sentence covers both.
// The settings' sentence, while their last write failed; what the Settings page shows.
std::optional<std::string> settingsNotSaved(const platform::UserDefaults& settings);

std::optional<std::string> storageNotice(const platform::UserDefaults& settings,
                                         const VocabularyStore* vocabulary, const HistoryStore& history,
                                         const StatsStore& stats);

}  // namespace quedra
