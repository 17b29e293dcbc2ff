/*
 * Gathers the storage problems of the settings, vocabulary, history and statistics into one text,
 * a line for each, or nullopt when there are none. The order is fixed: a damaged settings file
 * first, then failed saves, then the statistics notice.
 */
#include "Quedra/controller/StorageNotice.hpp"

#include <vector>

#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {
namespace {

std::string damagedSettingsText(const platform::UserDefaults::DamagedFile& damaged) {
  const auto count = damaged.recoveredSettings;
  // Zero gets its own sentence, and one takes the singular: "1 setting was read from it", but "3
  // settings were read from it".
  const std::string read = count == 0
                               ? "Nothing could be read from it; settings start from their defaults."
                               : std::to_string(count) + (count == 1 ? " setting was" : " settings were") +
                                     " read from it; the others start from their defaults.";
  if (damaged.aside.empty())
    return "Your settings file was damaged (" + damaged.reason + ") and could not be moved aside. " + read;
  return "Your settings file was damaged (" + damaged.reason + ") and is kept as " + damaged.aside.string() +
         ". " + read;
}

}  // namespace

std::optional<std::string> settingsNotSaved(const platform::UserDefaults& settings) {
  const auto failure = settings.writeFailure();
  if (!failure) return std::nullopt;
  return "Settings are not saved. Your changes, Vocabulary included, are kept until Quedra quits; the next "
         "change tries to save them again. (" +
         *failure + ")";
}

std::optional<std::string> storageNotice(const platform::UserDefaults& settings,
                                         const VocabularyStore* vocabulary, const HistoryStore& history,
                                         const StatsStore& stats) {
  std::vector<std::string> sentences;
  if (const auto damaged = settings.damagedFile()) sentences.push_back(damagedSettingsText(*damaged));
  // A failed settings write hides the vocabulary's own problem, because its text already covers
  // Vocabulary and the user would otherwise be told twice. The vocabulary store may be null;
  // history and statistics are required.
  if (auto notSaved = settingsNotSaved(settings)) {
    sentences.push_back(std::move(*notSaved));
  } else if (vocabulary && vocabulary->saveProblem()) {
    sentences.push_back(*vocabulary->saveProblem());
  }
  if (history.saveProblem()) sentences.push_back(*history.saveProblem());
  if (const auto notice = stats.notice()) sentences.push_back(*notice);
  if (sentences.empty()) return std::nullopt;
  std::string text = sentences.front();
  // Starts at the second sentence, so line breaks fall only between sentences.
  for (std::size_t i = 1; i < sentences.size(); ++i) text += "\n" + sentences[i];
  return text;
}

}  // namespace quedra
