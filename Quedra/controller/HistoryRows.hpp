// The texts the History page shows for one transcript: destination, the 100-character
// preview, dates, word count, duration, model, the row's accessibility label, and the
// feedback lines. Pure functions in the current locale; thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/stores/HistoryEntry.hpp"

namespace quedra::history_rows {

inline constexpr std::size_t kPreviewCharacters = 100;
// The page's width from which the list and the detail stand side by side.
inline constexpr int kSplitWidth = 720;

// The app's name, else its bundle id, else "Unknown app"; "No destination app" without one.
std::string destination(const HistoryEntry& entry);
// The first 100 user-perceived characters of the text, line breaks kept, no ellipsis.
std::string preview(const HistoryEntry& entry);
// The row's date (abbreviated date, short time) and the detail's (complete, standard).
std::string listDate(const HistoryEntry& entry);
std::string detailDate(const HistoryEntry& entry);
// The word count with grouping.
std::string words(const HistoryEntry& entry);
// Seconds with one fraction digit and " seconds".
std::string duration(const HistoryEntry& entry);
// The lineup model's title, else the stored id.
std::string model(const HistoryEntry& entry);
// Destination, ", ", date, ": ", preview.
std::string accessibilityLabel(const HistoryEntry& entry);

// The detail pane's copy line ("Copied" or the copy warning); nullopt for none.
std::optional<std::string> copyFeedback(const std::optional<HistoryPageModel::Feedback>& feedback);
// The deletion warning under the header; nullopt unless a deletion failed.
std::optional<std::string> deletionWarning(const std::optional<HistoryPageModel::Feedback>& feedback);

}  // namespace quedra::history_rows
