/*
 * Turns a history entry into display strings, leaving number, date and character rules to the
 * locale helpers. The row label is built from the same functions as the visible row, so changing
 * one of them changes both.
 */
#include "Quedra/controller/HistoryRows.hpp"

#include "Quedra/controller/LocaleText.hpp"
#include "Quedra/speech/SupportedModels.hpp"

namespace quedra::history_rows {

std::string destination(const HistoryEntry& entry) {
  // A recorded app with neither name nor bundle id is told apart from no app at all.
  if (!entry.app) return "No destination app";
  if (!entry.app->name.empty()) return entry.app->name;
  if (!entry.app->bundleIdentifier.empty()) return entry.app->bundleIdentifier;
  return "Unknown app";
}

std::string preview(const HistoryEntry& entry) {
  return locale_text::leadingCharacters(entry.text, kPreviewCharacters);
}

std::string listDate(const HistoryEntry& entry) {
  return locale_text::date(entry.date, locale_text::DateStyle::abbreviatedShortTime);
}

std::string detailDate(const HistoryEntry& entry) {
  return locale_text::date(entry.date, locale_text::DateStyle::completeStandardTime);
}

std::string words(const HistoryEntry& entry) { return locale_text::integer(entry.wordCount); }

std::string duration(const HistoryEntry& entry) {
  // Minimum and maximum are both 1, so 3 seconds reads "3.0 seconds" in an English locale.
  return locale_text::decimal(entry.recordingDuration, 1, 1) + " seconds";
}

std::string model(const HistoryEntry& entry) {
  const auto supported = SupportedModels::model(entry.model);
  return supported ? supported->title : entry.model;
}

std::string accessibilityLabel(const HistoryEntry& entry) {
  return destination(entry) + ", " + listDate(entry) + ": " + preview(entry);
}

std::optional<std::string> copyFeedback(const std::optional<HistoryPageModel::Feedback>& feedback) {
  // An empty optional equals no value, so it falls through to nullopt. A failed deletion does too,
  // as `deletionWarning` reports that one.
  if (feedback == HistoryPageModel::Feedback::copied) return "Copied";
  if (feedback == HistoryPageModel::Feedback::failed)
    return "Couldn\u2019t copy. Click the entry to try again.";
  return std::nullopt;
}

std::optional<std::string> deletionWarning(const std::optional<HistoryPageModel::Feedback>& feedback) {
  if (feedback == HistoryPageModel::Feedback::deleteFailed)
    return "Couldn\u2019t delete. Nothing was removed; try again.";
  return std::nullopt;
}

}  // namespace quedra::history_rows
