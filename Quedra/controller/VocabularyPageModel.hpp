// The Vocabulary page's state besides the vocabulary itself: the search text, the add
// row's two texts, the one entry edited in place with its texts, and the refusal text of
// the last add or save. The store keeps the entries, their rules and the pending
// deletion; this model passes the typed texts on and shows the store's refusals. No
// widgets; main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quedra/stores/VocabularyEntry.hpp"
#include "platform/core/Signal.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class VocabularyStore;

class VocabularyPageModel {
 public:
  // How a row is drawn.
  enum class RowForm { editing, awaitingDeletion, normal };

  // `store` must outlive the model.
  explicit VocabularyPageModel(VocabularyStore& store) : store_(store) {}
  VocabularyPageModel(const VocabularyPageModel&) = delete;
  VocabularyPageModel& operator=(const VocabularyPageModel&) = delete;

  VocabularyStore& store() const { return store_; }
  const std::string& query() const { return query_; }
  const std::string& newSource() const { return newSource_; }
  const std::string& newReplacement() const { return newReplacement_; }
  const std::optional<platform::Uuid>& editingID() const { return editingID_; }
  const std::string& editSource() const { return editSource_; }
  const std::string& editReplacement() const { return editReplacement_; }
  const std::optional<std::string>& error() const { return error_; }
  // The warning under the list: the refusal of the last add or save, otherwise why the
  // entries shown are not saved (the store's save problem); nullopt when neither.
  std::optional<std::string> warning() const;

  // A changed query also clears the store's pending deletion.
  void setQuery(const std::string& query);
  // Typing: stored as typed, no announcement.
  void setNewSource(std::string text) { newSource_ = std::move(text); }
  void setNewReplacement(std::string text) { newReplacement_ = std::move(text); }
  void setEditSource(std::string text) { editSource_ = std::move(text); }
  void setEditReplacement(std::string text) { editReplacement_ = std::move(text); }

  // The entries the list shows for the query, in saved order.
  std::vector<VocabularyEntry> visible() const;
  // The line shown instead of the list: for an empty vocabulary, or a query matching
  // nothing (with the trimmed query in curly quotes); nullopt while entries show.
  std::optional<std::string> listMessage() const;
  RowForm rowForm(const VocabularyEntry& entry) const;
  // "Add" is enabled while both add texts hold more than white space.
  bool canAdd() const;

  // Adds the add row's texts; refused: the store's text in `error`, fields kept;
  // accepted: the add texts and the query cleared.
  void add();
  // Starts editing `entry` in place (only one at a time), clearing a pending deletion.
  void startEdit(const VocabularyEntry& entry);
  void cancelEdit();
  // Saves the edit of `id`; refused: the store's text in `error`, still editing.
  void save(const platform::Uuid& id);
  // The minus button, the awaiting row's "Cancel" and "Delete".
  void requestDelete(const platform::Uuid& id);
  void cancelDelete();
  void confirmDelete();

  // Emitted after changes of the query, the add texts by `add`, the edit state and the
  // error (typing is not announced).
  platform::Signal<> changed;

 private:
  VocabularyStore& store_;
  std::string query_;
  std::string newSource_;
  std::string newReplacement_;
  std::optional<platform::Uuid> editingID_;
  std::string editSource_;
  std::string editReplacement_;
  std::optional<std::string> error_;
};

}  // namespace quedra
