// The user's vocabulary of replacement rules: validated edits, the whole list saved as
// JSON (by default under "vocabulary" in the user defaults), and after every change the
// list mirrored into the process-wide rule table the sentence normalizer applies.
//
// Storage problems never throw: they go to the diagnostic sink, the in-memory list stays
// usable, each change tells its caller whether it was saved, and `saveProblem()` tells the
// user until a later change saves the whole list. Invalid edits throw VocabularyEditError
// and change nothing.
//
// Thread-compatible: the application uses it from the main thread only. The rule table
// is the whole process's: the store that synced last defines the rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quedra/stores/VocabularyEditError.hpp"
#include "Quedra/stores/VocabularyEntry.hpp"
#include "Quedra/stores/VocabularyPersistenceDiagnostic.hpp"
#include "Quedra/stores/VocabularyRuleTable.hpp"
#include "platform/core/Signal.hpp"

namespace platform {
class UserDefaults;
}

namespace quedra {

class VocabularyStore {
 public:
  static constexpr std::int64_t kSourceLimit = 100;       // characters
  static constexpr std::int64_t kReplacementLimit = 200;  // characters
  static constexpr std::int64_t kEntryLimit = 200;
  // The user-defaults key holding the stored list as data.
  static constexpr const char* kDefaultsKey = "vocabulary";

  using Read = std::function<std::optional<std::string>()>;  // the stored bytes, or nothing
  using Write = std::function<void(const std::string&)>;     // stores the bytes; may throw
  using DiagnosticSink = std::function<void(const VocabularyPersistenceDiagnostic&)>;

  struct Dependencies {
    Read read;
    Write write;
    DiagnosticSink diagnosticSink;
    std::shared_ptr<VocabularyRuleTable> rules;

    // Reads and writes "vocabulary" in `defaults`, logs diagnostics, installs into the
    // library's table.
    static Dependencies userDefaults(platform::UserDefaults& defaults);
    // userDefaults() of the standard user defaults.
    static Dependencies production();
  };

  // Restores the saved list (undecodable bytes give an empty list and stay stored until
  // the next save) and installs its rules; with nothing stored the rule table is emptied.
  explicit VocabularyStore(Dependencies dependencies = Dependencies::production());
  VocabularyStore(const VocabularyStore&) = delete;
  VocabularyStore& operator=(const VocabularyStore&) = delete;

  const std::vector<VocabularyEntry>& entries() const { return entries_; }
  const std::optional<platform::Uuid>& pendingDeletion() const { return pendingDeletion_; }

  struct Addition {
    VocabularyEntry entry;
    bool saved = false;  // false: kept in memory and in the rule table, but not stored
  };

  // Appends a validated entry, saves and re-installs the rules.
  // Throws VocabularyEditError (nothing changed, nothing written).
  Addition add(std::string_view source, std::string_view replacement);

  // Replaces the entry with `id` in place; true when saved. Throws VocabularyEditError:
  // unknownEntry, or a validation refusal (nothing changed, nothing written). An update
  // is never refused for the number of entries.
  bool update(const platform::Uuid& id, std::string_view source, std::string_view replacement);

  // Removes the entry with `id`, then saves and re-installs the rules, even when no entry
  // had that id; true when saved. Leaves `pendingDeletion()` alone.
  bool deleteEntry(const platform::Uuid& id);

  // The entries whose source or replacement holds the trimmed query, ignoring case, in
  // list order; every entry for a blank query.
  std::vector<VocabularyEntry> entriesMatching(std::string_view query) const;

  // Two-step deletion. `requestDelete` marks an existing entry (an unknown id is ignored),
  // `cancelDelete` clears the mark, `confirmDelete` clears it and deletes the entry when it
  // still exists; false only when that deletion could not be saved.
  void requestDelete(const platform::Uuid& id);
  void cancelDelete();
  bool confirmDelete();

  // The entry an edit would store: both texts trimmed and checked (blank, length, count
  // for an addition, conflicting source ignoring case), with the id of `replacing` or a
  // new one. Throws VocabularyEditError.
  VocabularyEntry validated(std::string_view source, std::string_view replacement,
                            const std::optional<platform::Uuid>& replacing) const;

  // Saves the list with one write, then re-installs the rules; false when saving failed
  // (reported as vocabulary-persist; the list is not rolled back).
  bool persistAndSync();
  // For the user, while the list in memory is not the saved one: "Vocabulary is not
  // saved (<reason>). …"; nullopt once a save succeeds.
  const std::optional<std::string>& saveProblem() const { return saveProblem_; }
  // Clears the rule table and adds every entry's rule; reports vocabulary-rules when the
  // table's count differs from the number of entries.
  void syncRules();

  // The running application's short version, or "unversioned".
  static std::string appVersion();

  // Emitted after every change of `entries()`, of `pendingDeletion()`, and of `saveProblem()`.
  platform::Signal<> entriesChanged;
  platform::Signal<> pendingDeletionChanged;
  platform::Signal<> saveProblemChanged;

 private:
  void report(const char* stage, VocabularyPersistenceCategory category) const;
  void setPendingDeletion(std::optional<platform::Uuid> id);
  bool contains(const platform::Uuid& id) const;

  Dependencies dependencies_;
  std::vector<VocabularyEntry> entries_;
  std::optional<platform::Uuid> pendingDeletion_;
  std::optional<std::string> saveProblem_;
};

}  // namespace quedra
