// The transcript history: every delivered dictation of every run, newest first, kept in a
// HistoryStorage. Storage problems never throw: each change returns whether storage
// accepted it and hands a HistoryPersistenceDiagnostic to the sink.
//
// Thread-compatible: the application uses it from the main thread only. The list is read
// once, at construction; changes made to the storage by others are not seen afterwards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Quedra/stores/HistoryEntry.hpp"
#include "Quedra/stores/HistoryPersistenceDiagnostic.hpp"
#include "Quedra/stores/HistoryStorage.hpp"
#include "platform/core/Signal.hpp"

namespace quedra {

class HistoryStore {
 public:
  using DiagnosticSink = std::function<void(const HistoryPersistenceDiagnostic&)>;

  // Loads at once. A storage that cannot be read gives an empty store (reported as
  // loadFailed) that still records; undecodable lines are skipped and counted.
  explicit HistoryStore(std::shared_ptr<HistoryStorage> storage,
                        DiagnosticSink diagnosticSink = HistoryPersistenceDiagnostic::log);
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Newest first: the storage's lines in reverse order (never sorted by date).
  const std::vector<HistoryEntry>& entries() const { return entries_; }
  HistoryStorage& storage() const { return *storage_; }

  // Puts the entry first and appends it to storage. False when encoding or the append
  // failed; the entry stays listed for this run either way.
  bool record(HistoryEntry entry);

  // Rewrites storage without the lines of entries with `id` (undecodable lines are kept
  // byte for byte) and then drops those entries from the list. False, with nothing
  // changed, when storage could not be read or rewritten.
  bool deleteEntry(const platform::Uuid& id);

  // Empties storage, then the list. False, with nothing changed, when that failed.
  bool deleteAll();

  // Where diagnostics go from now on (the self-test collects them).
  void setDiagnosticSink(DiagnosticSink sink) { diagnosticSink_ = std::move(sink); }

  // Emitted after every change of `entries()`.
  platform::Signal<> entriesChanged;

 private:
  void report(HistoryPersistenceCategory category) const;

  std::shared_ptr<HistoryStorage> storage_;
  DiagnosticSink diagnosticSink_;
  std::vector<HistoryEntry> entries_;
};

}  // namespace quedra
