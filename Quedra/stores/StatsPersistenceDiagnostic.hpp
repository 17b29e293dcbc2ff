// What went wrong between the StatsStore and its storage. Carries counts only.
#pragma once

#include <cstdint>
#include <string>

namespace quedra {

struct StatsPersistenceCategory {
  enum class Kind {
    unreadableDocument,  // the stored bytes did not decode or had another version; `value` is their size
    replaceFailed,       // writing the document failed; `value` is its size, 0 when encoding failed
    loadFailed,          // reading the stored bytes failed at construction
    writeRefused,        // a record was counted in memory but the store is read-only
  };

  Kind kind = Kind::loadFailed;
  std::int64_t value = 0;

  static StatsPersistenceCategory unreadableDocument(std::int64_t byteCount) {
    return {Kind::unreadableDocument, byteCount};
  }
  static StatsPersistenceCategory replaceFailed(std::int64_t byteCount) {
    return {Kind::replaceFailed, byteCount};
  }
  static StatsPersistenceCategory loadFailed() { return {Kind::loadFailed, 0}; }
  static StatsPersistenceCategory writeRefused() { return {Kind::writeRefused, 0}; }

  // "unreadableDocument(byteCount: 7)", "replaceFailed(byteCount: 0)", "loadFailed", "writeRefused".
  std::string description() const;

  friend bool operator==(const StatsPersistenceCategory&, const StatsPersistenceCategory&) = default;
};

struct StatsPersistenceDiagnostic {
  std::string appVersion;  // short version, or "unversioned"
  StatsPersistenceCategory category;

  static StatsPersistenceDiagnostic make(StatsPersistenceCategory category);

  // The default sink: "app=<version> category=<case>" at the default level under
  // "local.quedra.app", category "stats".
  static void log(const StatsPersistenceDiagnostic& diagnostic);

  friend bool operator==(const StatsPersistenceDiagnostic&, const StatsPersistenceDiagnostic&) = default;
};

}  // namespace quedra
