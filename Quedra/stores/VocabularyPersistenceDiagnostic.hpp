// What went wrong between the VocabularyStore, its stored bytes and the rule table.
// Carries counts only, never vocabulary text.
#pragma once

#include <cstdint>
#include <string>

namespace quedra {

struct VocabularyPersistenceCategory {
  enum class Kind {
    undecodablePayload,  // the stored bytes (`first` of them) did not decode at restore
    persistFailed,       // saving failed; `first` is the encoded list's size, 0 when encoding failed
    ruleCacheMismatch,   // the rule table holds `second` rules for `first` entries
  };

  Kind kind = Kind::undecodablePayload;
  std::int64_t first = 0;
  std::int64_t second = 0;

  static VocabularyPersistenceCategory undecodablePayload(std::int64_t byteCount) {
    return {Kind::undecodablePayload, byteCount, 0};
  }
  static VocabularyPersistenceCategory persistFailed(std::int64_t byteCount) {
    return {Kind::persistFailed, byteCount, 0};
  }
  static VocabularyPersistenceCategory ruleCacheMismatch(std::int64_t expected, std::int64_t actual) {
    return {Kind::ruleCacheMismatch, expected, actual};
  }

  // "undecodablePayload(byteCount: 12)", "persistFailed(byteCount: 40)",
  // "ruleCacheMismatch(expected: 2, actual: 1)".
  std::string description() const;

  friend bool operator==(const VocabularyPersistenceCategory&,
                         const VocabularyPersistenceCategory&) = default;
};

struct VocabularyPersistenceDiagnostic {
  // Stages of the store a diagnostic comes from.
  static constexpr const char* kRestoreStage = "vocabulary-restore";
  static constexpr const char* kPersistStage = "vocabulary-persist";
  static constexpr const char* kRulesStage = "vocabulary-rules";

  std::string appVersion;  // short version, or "unversioned"
  std::string stage;
  VocabularyPersistenceCategory category;

  // The default sink: "app=<version> stage=<stage> category=<case>" at the default level
  // under "local.quedra.app", category "vocabulary".
  static void log(const VocabularyPersistenceDiagnostic& diagnostic);

  friend bool operator==(const VocabularyPersistenceDiagnostic&,
                         const VocabularyPersistenceDiagnostic&) = default;
};

}  // namespace quedra
