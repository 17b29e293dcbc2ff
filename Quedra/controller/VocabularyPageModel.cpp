/*
 * Passes the page's typed texts and clicks to the vocabulary store and turns a VocabularyEditError
 * into text to show; other exceptions pass through. The list, its message and the row forms are
 * worked out from the store on every call, so no copy can go stale. Changes emit `changed` last,
 * so listeners read the finished state.
 */
#include "Quedra/controller/VocabularyPageModel.hpp"

#include "Quedra/stores/VocabularyEditError.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {

void VocabularyPageModel::setQuery(const std::string& query) {
  // Setting the same query again must not drop a pending deletion.
  if (query == query_) return;
  query_ = query;
  store_.cancelDelete();
  changed.emit();
}

std::optional<std::string> VocabularyPageModel::warning() const {
  // A refusal hides the save problem, which shows again once `error_` is reset.
  return error_ ? error_ : store_.saveProblem();
}

std::vector<VocabularyEntry> VocabularyPageModel::visible() const { return store_.entriesMatching(query_); }

std::optional<std::string> VocabularyPageModel::listMessage() const {
  // Tested before the filter: with no entries at all, a query would otherwise be blamed for the
  // empty list.
  if (store_.entries().empty()) return "No entries yet. Add a phrase below.";
  if (visible().empty())
    return "No entries match \u201C" + std::string(platform::unicode::trimWhitespace(query_)) + "\u201D.";
  return std::nullopt;
}

VocabularyPageModel::RowForm VocabularyPageModel::rowForm(const VocabularyEntry& entry) const {
  // Editing wins when both hold, since `requestDelete` leaves `editingID_` set.
  if (editingID_ == entry.id) return RowForm::editing;
  if (store_.pendingDeletion() == entry.id) return RowForm::awaitingDeletion;
  return RowForm::normal;
}

bool VocabularyPageModel::canAdd() const {
  return !platform::unicode::trimWhitespace(newSource_).empty() &&
         !platform::unicode::trimWhitespace(newReplacement_).empty();
}

void VocabularyPageModel::add() {
  error_.reset();
  try {
    store_.add(newSource_, newReplacement_);
  } catch (const VocabularyEditError& refusal) {
    error_ = refusal.what();
    changed.emit();
    return;
  }
  newSource_.clear();
  newReplacement_.clear();
  // The new entry might not match the old query and would stay hidden.
  if (!query_.empty()) {
    query_.clear();
    store_.cancelDelete();
  }
  changed.emit();
}

void VocabularyPageModel::startEdit(const VocabularyEntry& entry) {
  // Copied first: the entry may sit in a list that the cancelled deletion's observers rebuild.
  VocabularyEntry edited = entry;
  store_.cancelDelete();
  editingID_ = edited.id;
  editSource_ = std::move(edited.source);
  editReplacement_ = std::move(edited.replacement);
  error_.reset();
  changed.emit();
}

void VocabularyPageModel::cancelEdit() {
  editingID_.reset();
  error_.reset();
  changed.emit();
}

void VocabularyPageModel::save(const platform::Uuid& id) {
  error_.reset();
  try {
    store_.update(id, editSource_, editReplacement_);
    // Reached only when `update` did not throw, so a refused edit stays open with its texts.
    editingID_.reset();
  } catch (const VocabularyEditError& refusal) {
    error_ = refusal.what();
  }
  changed.emit();
}

void VocabularyPageModel::requestDelete(const platform::Uuid& id) {
  error_.reset();
  store_.requestDelete(id);
  changed.emit();
}

void VocabularyPageModel::cancelDelete() { store_.cancelDelete(); }

void VocabularyPageModel::confirmDelete() {
  error_.reset();
  store_.confirmDelete();
  changed.emit();
}

}  // namespace quedra
