// The transcript history: every delivered dictation of every run, newest first, kept in a
// HistoryStorage. Storage problems never throw: each change returns whether storage
// accepted it and hands a HistoryPersistenceDiagnostic to the sink, and `saveProblem()`
// says in words what is not saved and why until a later change saves it.
//
// Thread-compatible: the application uses it from the main thread only. The list is read
// once, at construction; changes made to the storage by others are not seen afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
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

  // Puts the entry first and appends it to storage, after the entries earlier appends
  // failed to store (oldest first). False when encoding or an append failed; the entry
  // stays listed for this run either way, and an encoded one is tried again at the next
  // record.
  bool record(HistoryEntry entry);

  // Rewrites storage without the lines of entries with `id` (undecodable lines are kept
  // byte for byte) and then drops those entries from the list. False, with nothing
  // changed, when storage could not be read or rewritten.
  bool deleteEntry(const platform::Uuid& id);

  // Empties storage, then the list. False, with nothing changed, when that failed.
  bool deleteAll();

  // What the last change could not store, for the user: "History could not be saved
  // (<reason>). 1 dictation is kept until Quedra quits and saved with the next one." or
  // the like; nullopt once every listed entry is stored.
  const std::optional<std::string>& saveProblem() const { return saveProblem_; }

  // Where diagnostics go from now on (the self-test collects them).
  void setDiagnosticSink(DiagnosticSink sink) { diagnosticSink_ = std::move(sink); }

  // Emitted after every change of `entries()`, and of `saveProblem()`.
  platform::Signal<> entriesChanged;
  platform::Signal<> saveProblemChanged;

 private:
  struct Unsaved {
    platform::Uuid id;
    std::string encoded;
  };
  void report(HistoryPersistenceCategory category) const;
  bool appendUnsaved();
  void setSaveProblem(std::optional<std::string> problem);

  std::shared_ptr<HistoryStorage> storage_;
  DiagnosticSink diagnosticSink_;
  std::vector<HistoryEntry> entries_;
  std::vector<Unsaved> unsaved_;  // oldest first
  std::optional<std::string> saveProblem_;
};

}  // namespace quedra
