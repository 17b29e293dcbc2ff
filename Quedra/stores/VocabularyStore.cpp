/*
 * Holds the vocabulary in memory and keeps two copies in step with it: the stored bytes and the
 * normalizer's rule table. Adding and updating validate first, then change the list, emit, and
 * finish in persistAndSync(), as deleting does without validation. A failed save does not undo the
 * change; it leaves a save problem that lasts until a later save succeeds. Deleting through the
 * page takes two steps, with the chosen id held as pending in between.
 */
#include "Quedra/stores/VocabularyStore.hpp"

#include <algorithm>

#include "Quedra/core/Error.hpp"
#include "Quedra/stores/DiagnosticText.hpp"
#include "Quedra/stores/VocabularyText.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {

// Both closures hold `defaults` by reference, so it must outlive the store.
VocabularyStore::Dependencies VocabularyStore::Dependencies::userDefaults(platform::UserDefaults& defaults) {
  return {
      [&defaults] { return defaults.data(kDefaultsKey); },
      [&defaults](const std::string& bytes) {
        // A false result becomes an exception because persistAndSync() learns of a failed save
        // only that way.
        if (!defaults.setData(kDefaultsKey, bytes))
          throw Error(defaults.writeFailure().value_or("the settings file could not be written"));
      },
      VocabularyPersistenceDiagnostic::log,
      VocabularyRuleTable::shared(),
  };
}

VocabularyStore::Dependencies VocabularyStore::Dependencies::production() {
  return userDefaults(platform::UserDefaults::standard());
}

VocabularyStore::VocabularyStore(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
  if (const auto bytes = dependencies_.read()) {
    if (auto decoded = VocabularyEntry::decodeList(*bytes)) {
      entries_ = std::move(*decoded);
    } else {
      report(VocabularyPersistenceDiagnostic::kRestoreStage,
             VocabularyPersistenceCategory::undecodablePayload(static_cast<std::int64_t>(bytes->size())));
    }
  }
  // Needed even for an empty list: the table is process-wide and may still hold earlier rules.
  syncRules();
}

// Throws before anything changes, with the first failed check choosing the error. Lengths are
// counted after trimming, so surrounding spaces do not use up the limit. `replacing` is the id of
// the entry being edited, or nullopt for a new one.
VocabularyEntry VocabularyStore::validated(std::string_view source, std::string_view replacement,
                                           const std::optional<platform::Uuid>& replacing) const {
  const auto trimmedSource = platform::unicode::trimWhitespace(source);
  const auto trimmedReplacement = platform::unicode::trimWhitespace(replacement);
  if (trimmedSource.empty()) throw VocabularyEditError::blankSource();
  if (trimmedReplacement.empty()) throw VocabularyEditError::blankReplacement();
  if (static_cast<std::int64_t>(vocabulary_text::characterCount(trimmedSource)) > kSourceLimit) {
    throw VocabularyEditError::sourceTooLong(kSourceLimit);
  }
  if (static_cast<std::int64_t>(vocabulary_text::characterCount(trimmedReplacement)) > kReplacementLimit) {
    throw VocabularyEditError::replacementTooLong(kReplacementLimit);
  }
  // An edit does not make the list longer, so a full list can still be edited.
  if (!replacing && static_cast<std::int64_t>(entries_.size()) >= kEntryLimit) {
    throw VocabularyEditError::tooManyEntries(kEntryLimit);
  }
  for (const auto& entry : entries_) {
    // Without this skip, an entry would conflict with itself when only its replacement or
    // capitalization changes.
    if (replacing && entry.id == *replacing) continue;
    if (vocabulary_text::equalsIgnoringCase(entry.source, trimmedSource)) {
      throw VocabularyEditError::conflictingSource(entry.source);
    }
  }
  return {replacing.value_or(platform::Uuid::random()), std::string(trimmedSource),
          std::string(trimmedReplacement)};
}

// The list gets a copy, since the entry itself is moved into the result together with whether the
// save succeeded.
VocabularyStore::Addition VocabularyStore::add(std::string_view source, std::string_view replacement) {
  auto entry = validated(source, replacement, std::nullopt);
  entries_.push_back(entry);
  entriesChanged.emit();
  return {std::move(entry), persistAndSync()};
}

bool VocabularyStore::update(const platform::Uuid& id, std::string_view source,
                             std::string_view replacement) {
  // validated() runs before the assignment, so a refused edit leaves the found entry as it was.
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.id == id; });
  if (found == entries_.end()) throw VocabularyEditError::unknownEntry();
  *found = validated(source, replacement, id);
  entriesChanged.emit();
  return persistAndSync();
}

// An unknown id emits nothing but still saves, which also retries a save that failed earlier.
bool VocabularyStore::deleteEntry(const platform::Uuid& id) {
  if (std::erase_if(entries_, [&](const auto& entry) { return entry.id == id; }) > 0) entriesChanged.emit();
  return persistAndSync();
}

std::vector<VocabularyEntry> VocabularyStore::entriesMatching(std::string_view query) const {
  const auto trimmed = platform::unicode::trimWhitespace(query);
  if (trimmed.empty()) return entries_;
  std::vector<VocabularyEntry> matches;
  for (const auto& entry : entries_) {
    if (vocabulary_text::containsIgnoringCase(entry.source, trimmed) ||
        vocabulary_text::containsIgnoringCase(entry.replacement, trimmed)) {
      matches.push_back(entry);
    }
  }
  return matches;
}

// An unknown id is ignored and leaves an earlier pending deletion in place.
void VocabularyStore::requestDelete(const platform::Uuid& id) {
  if (contains(id)) setPendingDeletion(id);
}

void VocabularyStore::cancelDelete() { setPendingDeletion(std::nullopt); }

bool VocabularyStore::confirmDelete() {
  // Copied, because clearing the pending deletion below empties the member.
  const auto id = pendingDeletion_;
  if (!id) return true;
  setPendingDeletion(std::nullopt);
  if (!contains(*id)) return true;  // already gone: nothing to write
  return deleteEntry(*id);
}

bool VocabularyStore::persistAndSync() {
  std::optional<std::string> problem;
  std::string encoded;
  try {
    encoded = VocabularyEntry::encodeList(entries_);
    dependencies_.write(encoded);
  } catch (const std::exception& error) {
    // `encoded` is empty when encoding itself failed, which reports 0 bytes.
    report(VocabularyPersistenceDiagnostic::kPersistStage,
           VocabularyPersistenceCategory::persistFailed(static_cast<std::int64_t>(encoded.size())));
    problem = std::string(
                  "Vocabulary is not saved. Your entries work until Quedra quits; the next change tries "
                  "to save them again. (") +
              error.what() + ")";
  }
  // Runs after a failed save too, which is what lets unsaved entries work until the app quits.
  syncRules();
  // The same failure twice in a row gives equal text and emits only once; success resets it to
  // nullopt.
  if (problem != saveProblem_) {
    saveProblem_ = std::move(problem);
    saveProblemChanged.emit();
  }
  return !saveProblem_;
}

// Rebuilds the table from scratch, so edited and deleted sources leave no old rule behind. The
// count check finds entries that collapsed: "Foo" and "foo" share one rule, giving expected 2,
// actual 1.
void VocabularyStore::syncRules() {
  auto& rules = *dependencies_.rules;
  rules.clearRules();
  for (const auto& entry : entries_) rules.addRule(entry.source, entry.replacement);
  const auto expected = static_cast<std::int64_t>(entries_.size());
  const auto actual = rules.ruleCount();
  if (actual != expected) {
    report(VocabularyPersistenceDiagnostic::kRulesStage,
           VocabularyPersistenceCategory::ruleCacheMismatch(expected, actual));
  }
}

std::string VocabularyStore::appVersion() { return diagnosticAppVersion(); }

void VocabularyStore::report(const char* stage, VocabularyPersistenceCategory category) const {
  // An empty sink drops the diagnostic.
  if (dependencies_.diagnosticSink) dependencies_.diagnosticSink({appVersion(), stage, category});
}

void VocabularyStore::setPendingDeletion(std::optional<platform::Uuid> id) {
  // Cancelling with nothing pending, or requesting the same id again, emits nothing.
  if (id == pendingDeletion_) return;
  pendingDeletion_ = id;
  pendingDeletionChanged.emit();
}

bool VocabularyStore::contains(const platform::Uuid& id) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.id == id; });
}

}  // namespace quedra
