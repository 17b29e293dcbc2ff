/*
 * Checks the sentence storageNotice makes out of trouble with the settings file, and that it says
 * nothing when there is nothing to tell. Both tests hand it UserDefaults over files in a temporary
 * folder, beside history and stats stores that keep their data in memory. One test damages the
 * file before it is loaded. The other makes a write fail through the vocabulary, which saves into
 * the same settings.
 */
#include <gtest/gtest.h>

#include "Quedra/controller/StorageNotice.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/Quedra/stores/VocabularyTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using testing_support::TemporaryDirectory;

class StorageNoticeTest : public ::testing::Test {
 protected:
  HistoryStore history{std::make_shared<InMemoryHistoryStorage>(),
                       [](const HistoryPersistenceDiagnostic&) {}};
  StatsStore stats{std::make_shared<InMemoryStatsStorage>(), &platform::Calendar::current,
                   [](const StatsPersistenceDiagnostic&) {}};
  TemporaryDirectory folder;
  testing_support::LogCapture log;
};

// A damaged settings file is told once, in the run that found it: where it is kept and how
// much of it was read back. The next start reads the new file and says nothing.
TEST_F(StorageNoticeTest, ADamagedSettingsFileIsToldWithWhereItIsKeptAndWhatWasRead) {
  // The last field is how the notice must continue after the kept path. In the first case "tru" is
  // no JSON value, yet model and language on either side of it are recovered, which makes 2. In
  // the second the text breaks off inside language, so only model counts and the noun turns
  // singular.
  const struct {
    const char* what;
    std::string contents;
    std::string read;
  } cases[] = {
      {"one bad value",
       R"({"model": {"string": "mine"}, "autoPaste": {"bool": tru}, "language": {"string": "de"}})",
       "2 settings were read from it; the others start from their defaults."},
      {"cut short", R"({"model": {"string": "mine"}, "language": {"strin)",
       "1 setting was read from it; the others start from their defaults."},
      {"not JSON at all", "{not json", "Nothing could be read from it; settings start from their defaults."},
  };
  for (const auto& [what, contents, read] : cases) {
    // A folder for each case keeps it from finding files that the case before left behind.
    const auto file = folder / what / "defaults.json";
    std::filesystem::create_directories(file.parent_path());
    testing_support::writeFile(file, contents);
    std::optional<std::string> notice;
    std::filesystem::path aside;
    {
      // These settings end with the block, so the load at the bottom of the loop is a second start
      // on the same path. The notice and the kept path are copied out first because they are
      // compared afterwards.
      platform::UserDefaults settings(file);
      ASSERT_TRUE(settings.damagedFile()) << what;
      aside = settings.damagedFile()->aside;
      notice = storageNotice(settings, nullptr, history, stats);
    }
    ASSERT_TRUE(notice) << what;
    EXPECT_TRUE(notice->starts_with("Your settings file was damaged (")) << *notice;
    EXPECT_NE(notice->find(") and is kept as " + aside.string() + ". " + read), std::string::npos) << *notice;
    EXPECT_EQ(storageNotice(platform::UserDefaults(file), nullptr, history, stats), std::nullopt) << what;
  }
}

// The vocabulary lives in the settings file: one failed write is one sentence, not two.
TEST_F(StorageNoticeTest, ASettingsFileThatCannotBeWrittenIsOneSentenceForSettingsAndVocabulary) {
  // A regular file in place of the folder makes every path below it fail with "Not a directory",
  // whoever runs the test. Removed write permission would not stop root.
  testing_support::writeFile(folder / "blocker", "a file where the settings folder should be");
  platform::UserDefaults settings(folder / "blocker" / "defaults.json");
  auto dependencies = VocabularyStore::Dependencies::userDefaults(settings);
  dependencies.rules = std::make_shared<testing::FakeRuleTable>();
  dependencies.diagnosticSink = [](const VocabularyPersistenceDiagnostic&) {};
  VocabularyStore vocabulary(dependencies);
  // The path is already unusable, but nothing has been written yet, so there is no failure to
  // report.
  EXPECT_EQ(storageNotice(settings, &vocabulary, history, stats), std::nullopt);

  vocabulary.add("kube ctl", "kubectl");
  ASSERT_TRUE(vocabulary.saveProblem());
  const auto notice = storageNotice(settings, &vocabulary, history, stats);
  ASSERT_TRUE(notice);
  // Plain words first; the cause after them names the settings file, never the temporary
  // file the write went through.
  EXPECT_TRUE(notice->starts_with("Settings are not saved. Your changes, Vocabulary included, are kept"))
      << *notice;
  EXPECT_TRUE(notice->ends_with(" (cannot write " + (folder / "blocker" / "defaults.json").string() +
                                ": Not a directory)"))
      << *notice;
  EXPECT_NE(notice->find("Vocabulary included"), std::string::npos) << *notice;
  // The notice must stay a single line even though settings and vocabulary are both affected.
  EXPECT_EQ(notice->find('\n'), std::string::npos) << *notice;
}

}  // namespace
}  // namespace quedra
