// What went wrong between the HistoryStore and its storage. Carries counts only, never
// transcript text.
#pragma once

#include <cstdint>
#include <string>

namespace quedra {

struct HistoryPersistenceCategory {
  enum class Kind {
    undecodableRecords,  // `value` lines failed to decode at load (at least 1)
    appendFailed,        // recording failed; `value` is the encoded record's size, 0 when encoding failed
    rewriteFailed,       // a deletion failed; `value` is the size of what was to be written
    loadFailed,          // reading the stored bytes failed at construction
  };

  Kind kind = Kind::loadFailed;
  std::int64_t value = 0;

  static HistoryPersistenceCategory undecodableRecords(std::int64_t count) {
    return {Kind::undecodableRecords, count};
  }
  static HistoryPersistenceCategory appendFailed(std::int64_t byteCount) {
    return {Kind::appendFailed, byteCount};
  }
  static HistoryPersistenceCategory rewriteFailed(std::int64_t byteCount) {
    return {Kind::rewriteFailed, byteCount};
  }
  static HistoryPersistenceCategory loadFailed() { return {Kind::loadFailed, 0}; }

  // "undecodableRecords(count: 2)", "appendFailed(byteCount: 311)", "loadFailed".
  std::string description() const;

  friend bool operator==(const HistoryPersistenceCategory&, const HistoryPersistenceCategory&) = default;
};

struct HistoryPersistenceDiagnostic {
  std::string appVersion;  // short version, or "unversioned"
  HistoryPersistenceCategory category;

  // A diagnostic of the running application's version.
  static HistoryPersistenceDiagnostic make(HistoryPersistenceCategory category);

  // The default sink: one line "app=<version> category=<case>" at the default level under
  // "local.quedra.app", category "history".
  static void log(const HistoryPersistenceDiagnostic& diagnostic);

  friend bool operator==(const HistoryPersistenceDiagnostic&, const HistoryPersistenceDiagnostic&) = default;
};

}  // namespace quedra
