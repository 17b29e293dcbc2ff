/*
 * Drives a VocabularyStore through adding, updating, deleting, searching and restoring, and checks
 * after a change what the list, the saved bytes, the rule table and the diagnostics hold. The
 * first fixture hands the store lambdas over its own members, so a test can read or spoil what is
 * stored and open a second store over it as a restart. Two tests use a settings file instead, to
 * see the list reach the disk or fail to. The last fixture swaps in the library's shared rule
 * table and checks normalized sentences.
 */
#include <gtest/gtest.h>

#include "Quedra/stores/VocabularyStore.hpp"
#include "Rivulet/text/TextNormalizer.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/stores/VocabularyTestSupport.hpp"
#include "tests/Quedra/support/AppNotice.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it stands outside the one below. A failed comparison then prints the description.
void PrintTo(const VocabularyPersistenceCategory& category, std::ostream* out) {
  *out << category.description();
}

namespace {

using Kind = VocabularyEditError::Kind;
using Category = VocabularyPersistenceCategory;
using Rules = std::map<std::string, std::string>;

// The store's three injected operations over one byte buffer that survives "restarts",
// and a rule table in memory.
class VocabularyStoreTest : public ::testing::Test {
 protected:
  // Each call builds a new store over the same bytes, rules and diagnostics, so a second call acts
  // as a restart. The lambdas hold `this`, so a store must not outlive its fixture.
  std::unique_ptr<VocabularyStore> open() {
    return std::make_unique<VocabularyStore>(VocabularyStore::Dependencies{
        [this] { return stored_; },
        [this](const std::string& bytes) {
          // Counted before the failure is thrown, so writes_ tells attempts, while stored_ keeps
          // what the last successful write left.
          ++writes_;
          if (failWrites_) throw std::runtime_error("disk full");
          stored_ = bytes;
        },
        [this](const VocabularyPersistenceDiagnostic& d) { diagnostics_.push_back(d); },
        rules_,
    });
  }
  std::vector<std::string> sources(const std::vector<VocabularyEntry>& entries) const {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.source);
    return out;
  }
  // Runs `edit`, which must throw a VocabularyEditError, and returns it.
  template <typename Edit>
  VocabularyEditError refusal(Edit edit) {
    try {
      edit();
    } catch (const VocabularyEditError& error) {
      return error;
    }
    // ADD_FAILURE does not leave the function, so some error has to be returned. The test is
    // already marked as failed by then.
    ADD_FAILURE() << "the edit was accepted";
    return VocabularyEditError::unknownEntry();
  }

  // No value means that nothing was ever saved, which is different from a saved empty list.
  std::optional<std::string> stored_;
  int writes_ = 0;
  bool failWrites_ = false;
  std::vector<VocabularyPersistenceDiagnostic> diagnostics_;
  // Shared with every store that open() makes, so the test sees the rules a store installs and
  // they outlast that store.
  std::shared_ptr<testing::FakeRuleTable> rules_ = std::make_shared<testing::FakeRuleTable>();
};

TEST_F(VocabularyStoreTest, AFreshStoreStartsEmptyAndEmptiesTheRuleTable) {
  // A rule left from elsewhere must go even though there are no entries to install, so opening has
  // to clear the table. It must do so without writing the list.
  rules_->rules["stale"] = "rule";
  const auto store = open();
  EXPECT_TRUE(store->entries().empty());
  EXPECT_TRUE(rules_->rules.empty());
  EXPECT_EQ(writes_, 0);
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(VocabularyStoreTest, AddedEntriesAreTrimmedSavedInstalledAndRestored) {
  auto store = open();
  // Only the ends are trimmed: "  quedra app \n" becomes "quedra app", while the two spaces inside
  // the replacement stay.
  const auto added = store->add("  quedra app \n", "\tQuedra  App™ ");
  EXPECT_TRUE(added.saved);
  EXPECT_EQ(added.entry.source, "quedra app");
  EXPECT_EQ(added.entry.replacement, "Quedra  App™");  // inner spacing and capitals kept
  ASSERT_TRUE(store->add("at", "AT-sign").saved);
  EXPECT_EQ(writes_, 2);
  EXPECT_EQ(rules_->rules, (Rules{{"quedra app", "Quedra  App™"}, {"at", "AT-sign"}}));
  EXPECT_EQ(VocabularyEntry::decodeList(stored_.value()), store->entries());

  // Emptied by hand, so the two rules found afterwards can only come from the second store
  // installing what it restored.
  rules_->rules.clear();
  const auto restarted = open();
  EXPECT_EQ(restarted->entries(), store->entries());
  EXPECT_EQ(rules_->rules.size(), 2u);
  EXPECT_TRUE(diagnostics_.empty());
}

TEST_F(VocabularyStoreTest, RefusedEditsCarryTheirMessageAndChangeNothing) {
  auto store = open();
  const auto notes = store->add("Quedra notes", "QuedraNotes").entry;
  // Taken after the one accepted addition, so that any later write or rule installation by a
  // refused edit shows as a difference.
  const auto writesBefore = writes_;
  const auto additionsBefore = rules_->additions;
  const std::string hundred(100, 's'), twoHundred(200, 'r');
  // "e" and a combining acute accent: two code points, one character.
  std::string accented;
  // A hundred rounds give 100 characters in 200 code points and 300 bytes. The text fits the limit
  // only if characters are counted, and one more "e" makes 101.
  for (int i = 0; i < 100; ++i) accented += "e\xCC\x81";

  // The bytes E2 80 A8 are the Unicode line separator, which must count as white space for the
  // replacement to be blank. The last case needs both trimming and case folding before its source
  // meets the stored one.
  const struct {
    std::string source, replacement;
    Kind kind;
    const char* message;
  } cases[] = {
      {" \t\n ", "x", Kind::blankSource, "Enter the phrase to recognize."},
      {"", "", Kind::blankSource, "Enter the phrase to recognize."},
      {"x", "\xE2\x80\xA8 ", Kind::blankReplacement, "Enter the replacement text."},
      {hundred + "s", "x", Kind::sourceTooLong, "Use a shorter phrase (up to 100 characters)."},
      {accented + "e", "x", Kind::sourceTooLong, "Use a shorter phrase (up to 100 characters)."},
      {"x", twoHundred + "r", Kind::replacementTooLong, "Use a shorter replacement (up to 200 characters)."},
      {" QUEDRA NOTES ", "x", Kind::conflictingSource,
       "\"Quedra notes\" already covers that phrase; matching ignores capitalization."},
  };
  for (const auto& c : cases) {
    const auto error = refusal([&] { store->add(c.source, c.replacement); });
    EXPECT_EQ(error.kind(), c.kind) << c.message;
    EXPECT_STREQ(error.what(), c.message);
  }
  // The error names the stored spelling, not the one just typed, so the user can find the entry in
  // the list.
  EXPECT_EQ(refusal([&] { store->add("QUEDRA NOTES", "x"); }).existing(), "Quedra notes");
  EXPECT_EQ(refusal([&] { store->add(hundred + "s", "x"); }).limit(), 100);
  EXPECT_EQ(store->entries(), std::vector<VocabularyEntry>{notes});
  EXPECT_EQ(writes_, writesBefore);
  // The table is not even reinstalled with the same rules, which a comparison of its contents
  // alone would not show.
  EXPECT_EQ(rules_->additions, additionsBefore);

  // Exactly at the limits is fine.
  EXPECT_NO_THROW(store->add(hundred, twoHundred));
  EXPECT_NO_THROW(store->add(accented, "x"));
}

TEST_F(VocabularyStoreTest, TheTwoHundredAndFirstAdditionIsRefusedButUpdatesStillWork) {
  auto store = open();
  // The sources run from "phrase 0" to "phrase 199", all different, so each addition is accepted
  // and the list is exactly full.
  for (int i = 0; i < 200; ++i) store->add("phrase " + std::to_string(i), "P" + std::to_string(i));
  const auto error = refusal([&] { store->add("one more", "x"); });
  EXPECT_EQ(error.kind(), Kind::tooManyEntries);
  EXPECT_EQ(error.limit(), 200);
  EXPECT_STREQ(error.what(), "The Vocabulary is full; delete an entry first.");

  // An update does not lengthen the list, so the limit must not stop it. Index 7 holds "phrase 7",
  // and the new source has to appear at that same index.
  EXPECT_TRUE(store->update(store->entries()[7].id, "renamed", "R"));
  EXPECT_EQ(store->entries()[7].source, "renamed");
  EXPECT_EQ(store->entries().size(), 200u);
}

TEST_F(VocabularyStoreTest, UpdatesKeepIdAndPlaceAndMayRecaseTheirOwnSource) {
  auto store = open();
  const auto first = store->add("first", "1").entry;
  const auto second = store->add("second", "2").entry;

  // The conflict check has to pass over the entry being edited, otherwise "FIRST" would clash with
  // its own old source "first".
  EXPECT_TRUE(store->update(first.id, "FIRST", "One"));
  EXPECT_EQ(store->entries()[0], (VocabularyEntry{first.id, "FIRST", "One"}));
  // The key stays "first" because the table in memory lower-cases sources. The entry itself keeps
  // the capitals.
  EXPECT_EQ(rules_->rules, (Rules{{"first", "One"}, {"second", "2"}}));

  const auto writes = writes_;
  // "Second" differs only in case from another entry's source, so here the conflict does count.
  EXPECT_EQ(refusal([&] { store->update(first.id, "Second", "x"); }).kind(), Kind::conflictingSource);
  const auto unknown = refusal([&] { store->update(platform::Uuid::random(), "third", "3"); });
  EXPECT_EQ(unknown.kind(), Kind::unknownEntry);
  EXPECT_STREQ(unknown.what(), "That entry no longer exists.");
  EXPECT_EQ(writes_, writes);
  EXPECT_EQ(sources(store->entries()), (std::vector<std::string>{"FIRST", "second"}));
  EXPECT_EQ(store->entries()[1], second);
}

TEST_F(VocabularyStoreTest, DeletingSavesAndReinstallsEvenForAnUnknownId) {
  auto store = open();
  const auto a = store->add("a", "A").entry;
  store->add("b", "B");
  EXPECT_TRUE(store->deleteEntry(a.id));
  EXPECT_EQ(rules_->rules, (Rules{{"b", "B"}}));
  EXPECT_EQ(sources(*VocabularyEntry::decodeList(*stored_)), std::vector<std::string>{"b"});

  // Counted again after the real deletion, so the differences of one below belong to the unknown
  // id alone.
  const auto writes = writes_;
  const auto clears = rules_->clears;
  EXPECT_TRUE(store->deleteEntry(platform::Uuid::random()));
  EXPECT_EQ(writes_, writes + 1);
  EXPECT_EQ(rules_->clears, clears + 1);
}

TEST_F(VocabularyStoreTest, DeletionWaitsForConfirmation) {
  auto store = open();
  const auto a = store->add("a", "A").entry;
  const auto b = store->add("b", "B").entry;
  const auto c = store->add("c", "C").entry;
  // Counts signals, so a request that is ignored can be told from one that is made and then
  // withdrawn.
  int pendingChanges = 0;
  store->pendingDeletionChanged.connect([&] { ++pendingChanges; });

  store->requestDelete(platform::Uuid::random());  // not in the list: ignored
  EXPECT_FALSE(store->pendingDeletion());
  store->requestDelete(a.id);
  store->requestDelete(b.id);  // replaces the first request
  EXPECT_EQ(store->pendingDeletion(), b.id);
  EXPECT_EQ(store->entries().size(), 3u);  // requesting removes nothing
  store->cancelDelete();
  EXPECT_FALSE(store->pendingDeletion());
  EXPECT_EQ(store->entries().size(), 3u);
  // One change each for requesting the first entry, replacing it with the second, and cancelling.
  // The request for an unknown id sent none.
  EXPECT_EQ(pendingChanges, 3);

  const auto writes = writes_;
  // True here means that no save failed, not that something was deleted.
  EXPECT_TRUE(store->confirmDelete());  // nothing pending
  EXPECT_EQ(writes_, writes);

  store->requestDelete(b.id);
  EXPECT_TRUE(store->confirmDelete());
  EXPECT_FALSE(store->pendingDeletion());
  EXPECT_EQ(store->entries(), (std::vector<VocabularyEntry>{a, c}));
  EXPECT_EQ(rules_->rules, (Rules{{"a", "A"}, {"c", "C"}}));
  // Confirming removes the entry with a single write, just as a direct deletion does.
  EXPECT_EQ(writes_, writes + 1);

  // Deleted meanwhile: confirming writes nothing.
  store->requestDelete(c.id);
  store->deleteEntry(c.id);
  EXPECT_EQ(store->pendingDeletion(), c.id);  // delete leaves the mark alone
  // Read after deleteEntry, which writes the list itself, so that only a write made by
  // confirmDelete would show.
  const auto writesAfterDelete = writes_;
  EXPECT_TRUE(store->confirmDelete());
  EXPECT_EQ(writes_, writesAfterDelete);
}

TEST_F(VocabularyStoreTest, AFailedSaveIsReportedToTheCallerAndKeepsTheChangeInMemory) {
  auto store = open();
  // Set once the store is open, so the failure meets the first edit and not the restoring.
  failWrites_ = true;
  const auto added = store->add("at", "AT-sign");
  EXPECT_FALSE(added.saved);
  EXPECT_EQ(writes_, 1);
  // The entry is listed and its rule installed although the write threw, so the replacement works
  // until the program ends.
  EXPECT_EQ(store->entries(), std::vector<VocabularyEntry>{added.entry});
  EXPECT_EQ(rules_->rules, (Rules{{"at", "AT-sign"}}));
  // The diagnostic carries the size of the list that could not be written, worked out here by
  // encoding the same entries again.
  const auto size = static_cast<std::int64_t>(VocabularyEntry::encodeList(store->entries()).size());
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0].stage, "vocabulary-persist");
  EXPECT_EQ(diagnostics_[0].category, Category::persistFailed(size));

  ASSERT_TRUE(store->saveProblem());
  EXPECT_NE(store->saveProblem()->find("(disk full)"), std::string::npos) << *store->saveProblem();

  // Each further change tries to save again and fails again, which brings the diagnostics to
  // three. Both changes still hold in memory, so the list ends empty while nothing was ever
  // stored.
  EXPECT_FALSE(store->update(added.entry.id, "at", "@"));
  EXPECT_FALSE(store->deleteEntry(added.entry.id));
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(diagnostics_.size(), 3u);
  EXPECT_FALSE(stored_);
  EXPECT_TRUE(store->saveProblem());
}

TEST_F(VocabularyStoreTest, UndecodableStoredBytesRestoreEmptyAndStayUntilTheNextSave) {
  // In order: not JSON, JSON that is no array, an entry without its replacement, and an entry
  // whose id is no UUID. One bad entry is enough to lose the whole list.
  const std::string documents[] = {
      "not json",
      R"({"id":"x"})",
      R"([{"id":"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6","source":"a"}])",
      R"([{"id":"not a uuid","source":"a","replacement":"b"}])",
  };
  for (const auto& bytes : documents) {
    stored_ = bytes;
    // Cleared for each document, so the single diagnostic expected below belongs to the store just
    // opened.
    diagnostics_.clear();
    auto store = open();
    EXPECT_TRUE(store->entries().empty()) << bytes;
    ASSERT_EQ(diagnostics_.size(), 1u) << bytes;
    EXPECT_EQ(diagnostics_[0].stage, "vocabulary-restore");
    EXPECT_EQ(diagnostics_[0].category,
              Category::undecodablePayload(static_cast<std::int64_t>(bytes.size())));
    // Opening must not write the empty list over bytes it could not read, or a damaged file could
    // no longer be repaired by hand.
    EXPECT_EQ(stored_, bytes);
  }
  // stored_ still holds the last bad document here, and the first addition replaces it with a list
  // that reads.
  auto store = open();
  store->add("a", "b");
  EXPECT_EQ(VocabularyEntry::decodeList(*stored_), store->entries());
}

TEST_F(VocabularyStoreTest, StoredSourcesDifferingOnlyInCaseReportARuleMismatch) {
  // Also shows what reading tolerates: an unknown member, members in another order and an id in
  // lower case.
  stored_ =
      R"([{"id":"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6","source":"Quedra","replacement":"Q1","extra":1},)"
      R"({"replacement":"Q2","source":"quedra","id":"1f8a3d4e-1b2c-4d5e-8f90-a1b2c3d4e5f6"}])";
  const auto store = open();
  EXPECT_EQ(store->entries().size(), 2u);  // restored as stored, duplicates not re-checked
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0].stage, "vocabulary-rules");
  // Two entries were installed, but "Quedra" and "quedra" share one key in the table, so it counts
  // one rule where two were expected.
  EXPECT_EQ(diagnostics_[0].category, Category::ruleCacheMismatch(2, 1));
}

TEST_F(VocabularyStoreTest, SearchMatchesSourceOrReplacementIgnoringCaseInListOrder) {
  auto store = open();
  store->add("open bracket", "[");
  store->add("Quedra", "QUEDRA app");
  store->add("new line", "Newline");
  // A query of white space alone is blank once trimmed and matches the whole list.
  EXPECT_EQ(sources(store->entriesMatching("  \t")),
            (std::vector<std::string>{"open bracket", "Quedra", "new line"}));
  EXPECT_EQ(sources(store->entriesMatching(" LINE ")), std::vector<std::string>{"new line"});
  // "app" occurs only in the replacement "QUEDRA app", so this match cannot come from a source.
  EXPECT_EQ(sources(store->entriesMatching("app")), std::vector<std::string>{"Quedra"});
  EXPECT_EQ(sources(store->entriesMatching("e")),
            (std::vector<std::string>{"open bracket", "Quedra", "new line"}));
  EXPECT_TRUE(store->entriesMatching("missing").empty());
  EXPECT_EQ(store->entries().size(), 3u);
}

TEST_F(VocabularyStoreTest, UserDefaultsKeepTheListAsDataUnderVocabulary) {
  testing_support::TemporaryDirectory folder;
  platform::UserDefaults defaults(folder / "defaults.json");
  // A value of another type under the same key must read as nothing stored, so that the store
  // starts empty.
  defaults.set("vocabulary", "a string, not data");
  auto dependencies = VocabularyStore::Dependencies::userDefaults(defaults);
  // Only the rule table is exchanged, and loading and saving still go through the settings file.
  dependencies.rules = rules_;
  {
    VocabularyStore store(dependencies);
    EXPECT_TRUE(store.entries().empty());
    store.add("at", "AT-sign");
  }
  // A second UserDefaults reads the file afresh, so the bytes must have reached the disk and not
  // just the first object's memory.
  const auto bytes = platform::UserDefaults(folder / "defaults.json").data("vocabulary");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(VocabularyStore(dependencies).entries(), VocabularyEntry::decodeList(*bytes));
}

TEST_F(VocabularyStoreTest, AnUnwritableSettingsFileReportsTheChangeAsNotSaved) {
  testing_support::TemporaryDirectory folder;
  // A plain file in the place of a folder makes creating the settings file fail, and gives the
  // "Not a directory" expected below.
  testing_support::writeFile(folder / "blocker", "a file where the settings folder should be");
  platform::UserDefaults defaults(folder / "blocker" / "defaults.json");
  auto dependencies = VocabularyStore::Dependencies::userDefaults(defaults);
  dependencies.rules = rules_;
  testing_support::LogCapture capture;
  VocabularyStore store(dependencies);
  int problemChanges = 0;
  store.saveProblemChanged.connect([&] { ++problemChanges; });
  const auto addition = store.add("at", "AT-sign");
  EXPECT_FALSE(addition.saved);
  EXPECT_EQ(store.entries().size(), 1u);
  EXPECT_EQ(rules_->ruleCount(), 1);
  // The user is told why, with the settings file's path, until a change saves the list.
  ASSERT_TRUE(store.saveProblem());
  EXPECT_NE(store.saveProblem()->find("Vocabulary is not saved"), std::string::npos) << *store.saveProblem();
  EXPECT_NE(store.saveProblem()->find("Not a directory"), std::string::npos) << *store.saveProblem();
  EXPECT_NE(store.saveProblem()->find((folder / "blocker" / "defaults.json").string()), std::string::npos)
      << *store.saveProblem();
  // A second failure leaves the problem as it was, so the signal is not sent again and the count
  // stays at one.
  EXPECT_FALSE(store.add("dash", "-").saved);
  EXPECT_EQ(problemChanges, 1);

  // Once the folder can be made, the next change saves every entry kept in memory.
  std::filesystem::remove(folder / "blocker");
  // Saving writes the whole list and not just the new entry, so "at" and "dash", which failed
  // before, are stored now as well.
  EXPECT_TRUE(store.add("hash", "#").saved);
  EXPECT_FALSE(store.saveProblem());
  // One signal when the problem appeared and one when the successful save cleared it.
  EXPECT_EQ(problemChanges, 2);
  platform::UserDefaults reopened(folder / "blocker" / "defaults.json");
  auto restarted = VocabularyStore::Dependencies::userDefaults(reopened);
  restarted.rules = rules_;
  EXPECT_EQ(VocabularyStore(restarted).entries(), store.entries());
}

TEST(VocabularyPersistenceDiagnosticTest, LogsVersionStageAndCase) {
  EXPECT_EQ(Category::undecodablePayload(12).description(), "undecodablePayload(byteCount: 12)");
  EXPECT_EQ(Category::persistFailed(40).description(), "persistFailed(byteCount: 40)");
  EXPECT_EQ(Category::ruleCacheMismatch(2, 1).description(), "ruleCacheMismatch(expected: 2, actual: 1)");

  testing_support::LogCapture capture;
  platform::BundleInfo info;
  info.shortVersion = "1.4.0";
  platform::BundleInfo::overrideMain(info);
  const auto version = VocabularyStore::appVersion();
  // The override is global, so it is taken back before any expectation and cannot reach other
  // tests.
  platform::BundleInfo::overrideMain(std::nullopt);
  EXPECT_EQ(version, "1.4.0");
  VocabularyPersistenceDiagnostic::log({version, "vocabulary-restore", Category::undecodablePayload(12)});
  testing::expectOneAppNotice(
      capture, "vocabulary", "app=1.4.0 stage=vocabulary-restore category=undecodablePayload(byteCount: 12)");
}

// Through the text-normalization library's own rule table and sentence normalizer.
class VocabularyWithLibraryTest : public ::testing::Test {
 protected:
  // The normalizer is shared by the whole process, so rules left behind would change the sentences
  // of later tests.
  void TearDown() override { rivulet::TextNormalizer::shared().clearRules(); }
  std::unique_ptr<VocabularyStore> open() {
    return std::make_unique<VocabularyStore>(VocabularyStore::Dependencies{
        [this] { return stored_; }, [this](const std::string& bytes) { stored_ = bytes; },
        [](const VocabularyPersistenceDiagnostic&) {}, VocabularyRuleTable::shared()});
  }
  static std::string normalize(const std::string& text) {
    return rivulet::TextNormalizer::shared().normalizeSentence(text);
  }
  std::optional<std::string> stored_;
};

TEST_F(VocabularyWithLibraryTest, RulesApplyToWholeWordsAndStopWhenDeleted) {
  auto store = open();
  const auto at = store->add("at", "AT-sign").entry;
  EXPECT_EQ(normalize("meet at the office"), "meet AT-sign the office");
  // "state" contains "at" but is left alone, because a rule matches whole words.
  EXPECT_EQ(normalize("state of the union"), "state of the union");

  store->deleteEntry(at.id);
  EXPECT_EQ(normalize("meet at the office"), "meet at the office");
  EXPECT_EQ(rivulet::TextNormalizer::shared().ruleCount(), 0);
}

TEST_F(VocabularyWithLibraryTest, TheLongerOverlappingSourceWinsWhereItMatches) {
  auto store = open();
  // The shorter source is added first, so the longer one does not win merely by its place in the
  // list. "sky" still applies where "blue" does not precede it.
  store->add("sky", "SKY");
  store->add("blue sky", "Blue-Sky");
  EXPECT_EQ(normalize("the blue sky and the sky"), "the Blue-Sky and the SKY");

  // A restart installs the saved rules again.
  rivulet::TextNormalizer::shared().clearRules();
  // The store returned here is destroyed at once, but the rules it installed stay in the shared
  // table.
  open();
  EXPECT_EQ(rivulet::TextNormalizer::shared().ruleCount(), 2);
}

}  // namespace
}  // namespace quedra
