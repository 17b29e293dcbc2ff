/*
 * Keeps selection, feedback and the delete-all confirmation in step with the list the page shows.
 * The page passes in the visible entries and the store, and the model holds only the selected id,
 * so it never depends on an entry staying in memory. State is updated before `changed` is emitted,
 * so listeners read the finished result.
 */
#include "Quedra/controller/HistoryPageModel.hpp"

#include <algorithm>

#include "Quedra/controller/LocaleText.hpp"
#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/stores/HistoryStore.hpp"

namespace quedra {

void HistoryPageModel::setConfirmingDeleteAll(bool confirming) {
  if (confirming == confirmingDeleteAll_) return;
  confirmingDeleteAll_ = confirming;
  changed.emit();
}

std::vector<HistoryEntry> HistoryPageModel::entries(const std::vector<HistoryEntry>& all,
                                                    std::string_view query) {
  if (query.empty()) return all;
  std::vector<HistoryEntry> matching;
  for (const auto& entry : all)
    if (locale_text::containsIgnoringCase(entry.text, query)) matching.push_back(entry);
  return matching;
}

void HistoryPageModel::selectAndCopy(const HistoryEntry& entry) {
  selectedID_ = entry.id;
  feedback_ = pasteboard_.setTranscript(entry.text) ? Feedback::copied : Feedback::failed;
  changed.emit();
}

void HistoryPageModel::reconcileSelection(const std::vector<HistoryEntry>& visible) {
  // An empty selection matches no entry, so the first visible one gets selected.
  const auto selected = [this](const HistoryEntry& entry) { return selectedID_ && entry.id == *selectedID_; };
  if (std::any_of(visible.begin(), visible.end(), selected)) return;
  selectedID_ = visible.empty() ? std::nullopt : std::optional(visible.front().id);
  feedback_.reset();
  changed.emit();
}

void HistoryPageModel::deleteEntry(const HistoryEntry& entry, HistoryStore& store,
                                   const std::vector<HistoryEntry>& visible) {
  // The entry and the list may be the store's own, which the deletion changes: read what
  // the new selection needs first.
  const platform::Uuid id = entry.id;
  std::vector<platform::Uuid> shown;
  for (const auto& each : visible) shown.push_back(each.id);
  if (!store.deleteEntry(id)) {
    setFeedback(Feedback::deleteFailed);
    return;
  }
  feedback_.reset();
  // Deleting an unselected entry leaves the selection alone; the signal still goes out because the
  // feedback was cleared.
  if (selectedID_ != id) {
    changed.emit();
    return;
  }
  std::vector<platform::Uuid> remaining;
  for (const auto& each : shown)
    if (each != id) remaining.push_back(each);
  const auto found = std::find(shown.begin(), shown.end(), id);
  // The old position now points at the following entry. With A, B, C shown, deleting B gives
  // position 1, which is C in A, C; deleting C gives 2, capped to 1, which is B. An entry not in
  // the list gives 0, the first remaining one.
  const std::size_t position = found == shown.end() ? 0 : static_cast<std::size_t>(found - shown.begin());
  selectedID_ =
      remaining.empty() ? std::nullopt : std::optional(remaining[std::min(position, remaining.size() - 1)]);
  changed.emit();
}

void HistoryPageModel::confirmDeleteAll(HistoryStore& store) {
  if (!confirmingDeleteAll_) return;
  // The confirmation closes even when the store refuses.
  confirmingDeleteAll_ = false;
  feedback_ = store.deleteAll() ? std::nullopt : std::optional(Feedback::deleteFailed);
  changed.emit();
}

void HistoryPageModel::setFeedback(std::optional<Feedback> feedback) {
  feedback_ = feedback;
  changed.emit();
}

}  // namespace quedra
