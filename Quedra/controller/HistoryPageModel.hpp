// The History page's state besides the history itself: the selected transcript, the
// feedback of the last copy or deletion, and whether the delete-all confirmation shows;
// and its rules: search, copy, how the selection follows the visible list, deletions.
// Outcomes are never raised: they are the observable state. No widgets; main thread only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Quedra/stores/HistoryEntry.hpp"
#include "platform/core/Signal.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class HistoryStore;
class PasteboardWriting;

class HistoryPageModel {
 public:
  enum class Feedback { copied, failed, deleteFailed };

  // Copies go to `pasteboard`, which must outlive the model.
  explicit HistoryPageModel(PasteboardWriting& pasteboard) : pasteboard_(pasteboard) {}
  HistoryPageModel(const HistoryPageModel&) = delete;
  HistoryPageModel& operator=(const HistoryPageModel&) = delete;

  const std::optional<platform::Uuid>& selectedID() const { return selectedID_; }
  const std::optional<Feedback>& feedback() const { return feedback_; }
  bool confirmingDeleteAll() const { return confirmingDeleteAll_; }
  void setConfirmingDeleteAll(bool confirming);

  // The entries whose text holds `query` ignoring case, in the given order; the query is
  // used exactly as typed, and an empty one matches everything.
  static std::vector<HistoryEntry> entries(const std::vector<HistoryEntry>& all, std::string_view query);

  // Selects `entry` and writes its whole text to the pasteboard: `copied` or `failed`.
  void selectAndCopy(const HistoryEntry& entry);

  // Keeps a selection that is visible; otherwise selects the first visible entry (or
  // nothing) and clears the feedback. Never copies.
  void reconcileSelection(const std::vector<HistoryEntry>& visible);

  // Deletes `entry` from `store`. Refused: `deleteFailed`, nothing else changes. Done:
  // the feedback clears and a deleted selection moves to the entry that followed it in
  // `visible` (the list as shown before), else the one before it, else to nothing.
  void deleteEntry(const HistoryEntry& entry, HistoryStore& store, const std::vector<HistoryEntry>& visible);

  // Only while the confirmation shows: closes it and empties `store`; the feedback
  // becomes `deleteFailed` when that was refused, none otherwise.
  void confirmDeleteAll(HistoryStore& store);

  // Emitted after every change of the three properties above.
  platform::Signal<> changed;

 private:
  void setFeedback(std::optional<Feedback> feedback);

  PasteboardWriting& pasteboard_;
  std::optional<platform::Uuid> selectedID_;
  std::optional<Feedback> feedback_;
  bool confirmingDeleteAll_ = false;
};

}  // namespace quedra
