/*
 * Keeps the history as an in-memory list, newest first, in step with line-based storage that runs
 * oldest first. The constructor fills the list; record lists an entry and queues its encoded line,
 * and appendUnsaved drains that queue into storage. Deletions rewrite storage before they touch
 * memory. Storage exceptions are caught here and become diagnostics, with a false result from the
 * recording and deleting methods.
 */
#include "Quedra/stores/HistoryStore.hpp"

#include <algorithm>
#include <string_view>

namespace quedra {
namespace {

// The non-empty pieces between line feeds; a torn last line is a piece like any other.
std::vector<std::string_view> splitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    const auto line = bytes.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

HistoryStore::HistoryStore(std::shared_ptr<HistoryStorage> storage, DiagnosticSink diagnosticSink)
    : storage_(std::move(storage)), diagnosticSink_(std::move(diagnosticSink)) {
  std::optional<std::string> bytes;
  try {
    bytes = storage_->load();
  } catch (const std::exception&) {
    // The store stays usable with an empty list when reading fails.
    report(HistoryPersistenceCategory::loadFailed());
    return;
  }
  if (!bytes) return;

  std::int64_t undecodable = 0;
  for (const auto line : splitLines(*bytes)) {
    if (auto entry = HistoryEntry::decode(line)) {
      entries_.push_back(std::move(*entry));
    } else {
      ++undecodable;
    }
  }
  // Lines were read oldest first; reversing them matches record, which inserts at the front.
  std::reverse(entries_.begin(), entries_.end());
  if (undecodable > 0) report(HistoryPersistenceCategory::undecodableRecords(undecodable));
}

bool HistoryStore::record(HistoryEntry entry) {
  std::optional<std::string> encoded;
  try {
    encoded = entry.encode();
  } catch (const std::exception&) {
  }
  // The id is queued beside the text so that deleteEntry can withdraw a line not yet written. This
  // must precede the next line, which moves the entry away.
  if (encoded) unsaved_.push_back({entry.id, *encoded});
  entries_.insert(entries_.begin(), std::move(entry));
  entriesChanged.emit();

  if (!encoded) {
    report(HistoryPersistenceCategory::appendFailed(0));
    setSaveProblem(
        "History could not save the last dictation: its text cannot be stored. "
        "It is listed until Quedra quits.");
    return false;
  }
  const std::int64_t size = static_cast<std::int64_t>(encoded->size());
  if (appendUnsaved()) return true;
  // The size is that of the newest record, even when the append that failed was for an older one
  // in the queue.
  report(HistoryPersistenceCategory::appendFailed(size));
  return false;
}

bool HistoryStore::appendUnsaved() {
  std::string reason;
  // Oldest first, stopping at the first failure, so stored lines keep their order. With A and B
  // queued, if A is written and B fails, only B remains and the message counts 1 dictation.
  while (!unsaved_.empty()) {
    try {
      storage_->append(unsaved_.front().encoded);
    } catch (const std::exception& error) {
      reason = error.what();
      break;
    }
    unsaved_.erase(unsaved_.begin());
  }
  if (unsaved_.empty()) {
    setSaveProblem(std::nullopt);
    return true;
  }
  const auto count = unsaved_.size();
  setSaveProblem("History could not be saved. " + std::to_string(count) +
                 (count == 1 ? " dictation is" : " dictations are") +
                 " kept until Quedra quits and saved with the next one. (" + reason + ")");
  return false;
}

void HistoryStore::setSaveProblem(std::optional<std::string> problem) {
  // Observers hear only real changes; successive successful saves emit nothing.
  if (problem == saveProblem_) return;
  saveProblem_ = std::move(problem);
  saveProblemChanged.emit();
}

bool HistoryStore::deleteEntry(const platform::Uuid& id) {
  std::optional<std::string> bytes;
  try {
    bytes = storage_->load();
  } catch (const std::exception&) {
    report(HistoryPersistenceCategory::rewriteFailed(0));
    return false;
  }

  const std::string stored = bytes.value_or("");
  std::string kept;
  for (const auto line : splitLines(stored)) {
    const auto entry = HistoryEntry::decode(line);
    if (entry && entry->id == id) continue;
    // Lines that cannot be decoded are carried over unchanged. Deleting A from "A\nx\nB" writes
    // "x\nB\n", so a torn last line also gains its line feed.
    kept.append(line);
    kept += '\n';
  }
  try {
    storage_->replace(kept);
  } catch (const std::exception&) {
    report(HistoryPersistenceCategory::rewriteFailed(static_cast<std::int64_t>(kept.size())));
    return false;
  }

  // Memory changes only after the rewrite succeeded, so a failure leaves the list and the queue as
  // they were. Dropping the queued line keeps a later record from writing the deleted entry to
  // storage.
  std::erase_if(entries_, [&id](const HistoryEntry& entry) { return entry.id == id; });
  std::erase_if(unsaved_, [&id](const Unsaved& entry) { return entry.id == id; });
  if (unsaved_.empty()) setSaveProblem(std::nullopt);
  entriesChanged.emit();
  return true;
}

bool HistoryStore::deleteAll() {
  try {
    // An empty replacement needs no load first, so this can succeed even when the stored bytes
    // cannot be read.
    storage_->replace({});
  } catch (const std::exception&) {
    report(HistoryPersistenceCategory::rewriteFailed(0));
    return false;
  }
  entries_.clear();
  unsaved_.clear();
  setSaveProblem(std::nullopt);
  entriesChanged.emit();
  return true;
}

void HistoryStore::report(HistoryPersistenceCategory category) const {
  // An empty sink drops the diagnostic.
  if (diagnosticSink_) diagnosticSink_(HistoryPersistenceDiagnostic::make(category));
}

}  // namespace quedra
