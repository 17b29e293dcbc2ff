/*
 * Drives the statistics store through real files, in-memory storage and forced failures. A record
 * updates the days in memory first and then tries to write the whole document, so its result tells
 * whether the write succeeded, not whether the dictation was counted. Loading decides whether the
 * store may write at all, and a reset can turn a read-only store writable. Tests reopen the file
 * with a second store to see what was really saved, and compare the collected diagnostic
 * categories in order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsDocument.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "platform/core/BundleInfo.hpp"
#include "tests/Quedra/stores/ResourceLimit.hpp"
#include "tests/Quedra/stores/StatsTestSupport.hpp"
#include "tests/Quedra/support/AppNotice.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {

// GoogleTest finds this by the argument's namespace, so it has to stand in quedra itself and
// outside the unnamed namespace below. Failures then show the description instead of raw bytes.
void PrintTo(const StatsPersistenceCategory& category, std::ostream* out) { *out << category.description(); }

namespace {

using testing::utc;
using testing_support::permissionsOf;
using testing_support::readFile;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Category = StatsPersistenceCategory;

const auto kNotes = DestinationApp::make("com.example.notes", "Notes");
const std::string kEmptyDocument = R"({"version":1,"days":[]})";

// A store over "Quedra/stats.json" in a scratch folder, filing days in UTC unless a test
// changes `zone_`; each `open()` is a new start of the application.
class StatsStoreTest : public ::testing::Test {
 protected:
  // Both callbacks use the fixture: the calendar one reads zone_ at each call, and the diagnostic
  // one appends to categories_, which therefore collects from every store a test opens.
  std::unique_ptr<StatsStore> open() {
    return std::make_unique<StatsStore>(
        std::make_shared<FileStatsStorage>(file_), [this] { return platform::Calendar::gregorian(zone_); },
        [this](const StatsPersistenceDiagnostic& d) { categories_.push_back(d.category); });
  }
  std::vector<std::string> keys(const StatsStore& store) const {
    std::vector<std::string> out;
    for (const auto& day : store.days()) out.push_back(day.day);
    return out;
  }
  // The folder has to exist, since iterating a missing one throws.
  bool folderHasTemporaries() const {
    for (const auto& item : std::filesystem::directory_iterator(file_.parent_path())) {
      if (item.path().filename().string().ends_with(".tmp")) return true;
    }
    return false;
  }

  TemporaryDirectory root_;
  // Built from root_, so it has to be declared after it.
  std::filesystem::path file_ = root_ / "Quedra" / "stats.json";
  std::string zone_ = "UTC";
  std::vector<Category> categories_;
};

TEST_F(StatsStoreTest, AMissingFileGivesAnEmptyWritableStoreAndCreatesNothing) {
  const auto store = open();
  EXPECT_TRUE(store->days().empty());
  EXPECT_TRUE(store->writable());
  EXPECT_FALSE(store->canReset());
  EXPECT_TRUE(categories_.empty());
  // Loading does not create even the folder; that waits for a write.
  EXPECT_FALSE(std::filesystem::exists(file_.parent_path()));
}

TEST_F(StatsStoreTest, DictationsAddUpPerDayInKeyOrderAndSurviveARestart) {
  {
    // The block ends this store before the file is opened again, so the days compared below can
    // come from the file alone.
    auto store = open();
    EXPECT_TRUE(store->record(1, 0.5, std::nullopt, utc(2026, 3, 12, 9)));  // a later day first
    EXPECT_TRUE(store->record(3, 2.5, kNotes, utc(2026, 3, 10, 9)));
    EXPECT_TRUE(store->record(5, 4.0, kNotes, utc(2026, 3, 10, 18)));
    EXPECT_TRUE(store->record(2, 1.0, std::nullopt, utc(2026, 3, 11, 9)));
  }
  // March 10 adds up two dictations: 3 + 5 = 8 words and 2.5 + 4.0 = 6.5 seconds, with their
  // shared application listed once. A dictation without an application still counts but adds no
  // identifier.
  const std::vector<StatsDay> expected = {
      {"2026-03-10", 8, 6.5, 2, {"com.example.notes"}},
      {"2026-03-11", 2, 1.0, 1, {}},
      {"2026-03-12", 1, 0.5, 1, {}},
  };
  EXPECT_EQ(open()->days(), expected);
  EXPECT_TRUE(categories_.empty());

  // The raw JSON is inspected because a decoder that ignores unknown fields would not reveal an
  // extra one.
  const auto document = nlohmann::json::parse(readFile(file_));
  std::set<std::string> documentKeys, dayKeys;
  for (const auto& [key, value] : document.items()) documentKeys.insert(key);
  for (const auto& [key, value] : document["days"][0].items()) dayKeys.insert(key);
  EXPECT_EQ(documentKeys, (std::set<std::string>{"version", "days"}));
  EXPECT_EQ(dayKeys, (std::set<std::string>{"day", "words", "recordingSeconds", "dictations",
                                            "appBundleIdentifiers"}));
  EXPECT_EQ(permissionsOf(file_), 0600u);
  EXPECT_EQ(permissionsOf(file_.parent_path()), 0700u);
  EXPECT_FALSE(folderHasTemporaries());
}

TEST_F(StatsStoreTest, ReceivingApplicationsAreKeptOnceInAscendingOrder) {
  auto store = open();
  const auto at = utc(2026, 3, 10, 9);
  // The same identifier comes with an empty name here and with "Mail" below, so duplicates are
  // told by identifier and not by name.
  store->record(1, 1, DestinationApp::make("org.example.mail", ""), at);
  store->record(1, 1, kNotes, at);
  store->record(1, 1, DestinationApp::make("org.example.mail", "Mail"), at);
  EXPECT_EQ(store->days().at(0).appBundleIdentifiers,
            (std::vector<std::string>{"com.example.notes", "org.example.mail"}));
}

TEST_F(StatsStoreTest, EachRecordAsksForTheCalendarAnew) {
  auto store = open();
  // One moment filed twice: 06:30 UTC is March 11 in UTC but 23:30 on March 10 in Los Angeles. The
  // second record lands on the earlier day and is sorted in front of the first.
  const auto moment = utc(2026, 3, 11, 6, 30);
  store->record(1, 1, std::nullopt, moment);
  zone_ = "America/Los_Angeles";
  store->record(1, 1, std::nullopt, moment);
  EXPECT_EQ(keys(*store), (std::vector<std::string>{"2026-03-10", "2026-03-11"}));
}

// A document that does not decode is kept beside the file for the user, who is told where;
// counting starts again and survives a restart.
TEST_F(StatsStoreTest, ADamagedDocumentIsSetAsideAndCountingStartsAgain) {
  const std::string documents[] = {
      "corrupt",
      "",
      R"({"version":1,"days":[{"day":"2026-03-10","wor)",
      R"({"version":1,"days":[{"day":"2026-03-10","words":1}]})",
  };
  for (const auto& bytes : documents) {
    // Each case needs an empty folder, or the file set aside by the case before would be counted
    // too.
    std::filesystem::remove_all(file_.parent_path());
    writeFile(file_, bytes);
    categories_.clear();
    auto store = open();
    EXPECT_TRUE(store->days().empty()) << bytes;
    EXPECT_TRUE(store->writable()) << bytes;
    // The document was moved, not copied, so its old place is free for the next write.
    EXPECT_FALSE(std::filesystem::exists(file_)) << bytes;
    std::vector<std::filesystem::path> aside;
    for (const auto& item : std::filesystem::directory_iterator(file_.parent_path()))
      aside.push_back(item.path());
    ASSERT_EQ(aside.size(), 1u) << bytes;
    EXPECT_TRUE(aside[0].filename().string().starts_with("stats.json.damaged-")) << bytes;
    EXPECT_EQ(readFile(aside[0]), bytes);
    ASSERT_TRUE(store->notice()) << bytes;
    EXPECT_NE(store->notice()->find("damaged"), std::string::npos) << *store->notice();
    EXPECT_NE(store->notice()->find(aside[0].string()), std::string::npos) << *store->notice();

    EXPECT_TRUE(store->record(4, 2.0, kNotes, utc(2026, 3, 10, 9))) << bytes;
    // Checked after the record, so it also shows that a successful write reports nothing. The
    // payload is the size of the damaged text: 7 for "corrupt", 0 for the empty file.
    EXPECT_EQ(categories_,
              std::vector<Category>{Category::unreadableDocument(static_cast<std::int64_t>(bytes.size()))});
    EXPECT_EQ(open()->days(), (std::vector<StatsDay>{{"2026-03-10", 4, 2.0, 1, {"com.example.notes"}}}))
        << bytes;
    // Neither the new document nor another start changes the file set aside.
    EXPECT_EQ(readFile(aside[0]), bytes);
  }
}

// Another version's document is not ours to move: it stays as it is, and the store counts
// in memory only, saying so.
TEST_F(StatsStoreTest, AnotherVersionsDocumentIsKeptUnchangedAndTheStoreIsReadOnly) {
  const std::string bytes = R"({"version":2,"days":[]})";
  writeFile(file_, bytes);
  auto store = open();
  EXPECT_TRUE(store->days().empty());
  EXPECT_FALSE(store->writable());
  EXPECT_TRUE(store->canReset());
  ASSERT_TRUE(store->notice());
  EXPECT_NE(store->notice()->find("another version"), std::string::npos) << *store->notice();

  // Connected after loading, so the count covers the record alone. Listeners are told once even
  // though the write is refused, because the days in memory did change.
  int changes = 0;
  store->daysChanged.connect([&] { ++changes; });
  EXPECT_FALSE(store->record(4, 2.0, kNotes, utc(2026, 3, 10, 9)));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(store->days(), (std::vector<StatsDay>{{"2026-03-10", 4, 2.0, 1, {"com.example.notes"}}}));
  // The first category comes from loading, the second from the record that could not be written.
  EXPECT_EQ(categories_,
            (std::vector<Category>{Category::unreadableDocument(static_cast<std::int64_t>(bytes.size())),
                                   Category::writeRefused()}));
  EXPECT_EQ(readFile(file_), bytes);
}

// Storage that cannot set a damaged document aside leaves it where it is, unwritten.
TEST(StatsStoreMemoryTest, ADamagedDocumentThatCannotBeSetAsideIsKeptAndTheStoreIsReadOnly) {
  auto storage = std::make_shared<InMemoryStatsStorage>();
  storage->data = "corrupt";
  // Loading happens in the constructor, so the damaged data has to be in the storage before this
  // line.
  StatsStore store(storage, &platform::Calendar::current, [](const StatsPersistenceDiagnostic&) {});
  EXPECT_FALSE(store.writable());
  ASSERT_TRUE(store.notice());
  EXPECT_NE(store.notice()->find("could not be moved aside"), std::string::npos) << *store.notice();
  EXPECT_FALSE(store.record(1, 1.0, std::nullopt, utc(2026, 3, 10, 9)));
  EXPECT_EQ(storage->data, "corrupt");
}

TEST_F(StatsStoreTest, ResetMakesAReadOnlyStoreWritableAgain) {
  writeFile(file_, R"({"version":2,"days":[]})");
  auto store = open();
  int writableChanges = 0;
  // Connected after loading, so the single change counted is the step from read-only to writable
  // made by the reset.
  store->writableChanged.connect([&] { ++writableChanges; });
  EXPECT_TRUE(store->reset());
  EXPECT_TRUE(store->writable());
  EXPECT_EQ(writableChanges, 1);
  // The reset writes an empty document over the other version's instead of deleting the file.
  EXPECT_EQ(readFile(file_), kEmptyDocument);
  EXPECT_EQ(permissionsOf(file_), 0600u);

  EXPECT_TRUE(store->record(2, 1.0, std::nullopt, utc(2026, 3, 10, 9)));
  EXPECT_EQ(open()->days(), (std::vector<StatsDay>{{"2026-03-10", 2, 1.0, 1, {}}}));
}

TEST_F(StatsStoreTest, ResetOfAWritableStoreLeavesTheEmptyDocument) {
  auto store = open();
  ASSERT_TRUE(store->record(2, 1.0, kNotes, utc(2026, 3, 10, 9)));
  // A writable store can be reset while it has days to clear. Once empty it has nothing to reset,
  // unlike a read-only store, which offers it even without days.
  EXPECT_TRUE(store->canReset());
  EXPECT_TRUE(store->reset());
  EXPECT_TRUE(store->days().empty());
  EXPECT_FALSE(store->canReset());
  EXPECT_EQ(readFile(file_), kEmptyDocument);
  EXPECT_TRUE(open()->days().empty());
}

TEST_F(StatsStoreTest, AFailedResetChangesNothing) {
  // The file's path is blocked by a folder: loading fails, and so does the reset.
  writeFile(file_ / "inside", "x");
  auto blocked = open();
  EXPECT_FALSE(blocked->writable());
  // Gives the store a day in memory, so that the check after the failed reset can tell whether it
  // was lost.
  blocked->record(1, 1.0, std::nullopt, utc(2026, 3, 10, 9));
  EXPECT_FALSE(blocked->reset());
  EXPECT_FALSE(blocked->writable());
  EXPECT_EQ(blocked->days().size(), 1u);
  const auto emptySize = static_cast<std::int64_t>(kEmptyDocument.size());
  // One category for each step in turn: loading, recording, resetting. The last carries the size
  // of the empty document that the reset tried to write.
  EXPECT_EQ(categories_, (std::vector<Category>{Category::loadFailed(), Category::writeRefused(),
                                                Category::replaceFailed(emptySize)}));
  // The folder has to go before a plain file can take the same path.
  std::filesystem::remove_all(file_);

  // Another version's document stays, and the store stays read-only, when the reset fails.
  writeFile(file_, R"({"version":2,"days":[]})");
  // Opened before the limit is set, because loading needs a file descriptor itself.
  auto unreadable = open();
  {
    // The limit has to end with this block: reading the file and listing the folder below need
    // descriptors again.
    testing::ResourceLimit limit(RLIMIT_NOFILE, 0);
    EXPECT_FALSE(unreadable->reset());
  }
  EXPECT_FALSE(unreadable->writable());
  EXPECT_EQ(readFile(file_), R"({"version":2,"days":[]})");
  EXPECT_FALSE(folderHasTemporaries());
}

TEST_F(StatsStoreTest, AFailedWriteKeepsTheCountsInMemoryAndTheOldFile) {
  auto store = open();
  ASSERT_TRUE(store->record(1, 1.0, std::nullopt, utc(2026, 3, 10, 9)));
  const auto before = readFile(file_);
  {
    // 20 bytes is less than even the empty document of 23, so no version of this write could fit.
    testing::ResourceLimit limit(RLIMIT_FSIZE, 20);
    EXPECT_FALSE(store->record(2, 1.0, kNotes, utc(2026, 3, 11, 9)));
  }
  // The failed write carried both days, and both are still in memory, so encoding them again gives
  // the size that was reported.
  const auto encodedSize = static_cast<std::int64_t>(StatsDocument{1, store->days()}.encode().size());
  EXPECT_EQ(categories_, std::vector<Category>{Category::replaceFailed(encodedSize)});
  EXPECT_EQ(keys(*store), (std::vector<std::string>{"2026-03-10", "2026-03-11"}));
  // A failed write is not a refused one: the store stays writable and tries again at the next
  // record.
  EXPECT_TRUE(store->writable());
  EXPECT_EQ(readFile(file_), before);
  EXPECT_FALSE(folderHasTemporaries());
  ASSERT_TRUE(store->notice());
  // The notice carries the system's own text for EFBIG.
  EXPECT_NE(store->notice()->find("File too large"), std::string::npos) << *store->notice();

  // The next dictation writes the whole document again, the one that failed included.
  EXPECT_TRUE(store->record(1, 1.0, std::nullopt, utc(2026, 3, 12, 9)));
  // A successful write also withdraws the notice about the earlier failure.
  EXPECT_FALSE(store->notice());
  EXPECT_EQ(keys(*open()), (std::vector<std::string>{"2026-03-10", "2026-03-11", "2026-03-12"}));
}

TEST_F(StatsStoreTest, ADurationJsonCannotHoldIsCountedButNotWritten) {
  auto store = open();
  ASSERT_TRUE(store->record(1, 1.0, std::nullopt, utc(2026, 3, 10, 9)));
  const auto before = readFile(file_);
  // JSON has no form for NaN, so encoding fails before there are bytes to write, which is why the
  // reported size is 0.
  EXPECT_FALSE(
      store->record(1, std::numeric_limits<double>::quiet_NaN(), std::nullopt, utc(2026, 3, 10, 10)));
  EXPECT_EQ(categories_, std::vector<Category>{Category::replaceFailed(0)});
  // The second dictation is counted in memory although the file still holds one.
  EXPECT_EQ(store->days()[0].dictations, 2);
  EXPECT_EQ(readFile(file_), before);  // never a document with null seconds
}

// Starting values lie so close to the top that one record passes each limit: 9223372036854775800 +
// 100 exceeds the 64-bit maximum ending in 807, the dictations are at it already, and 1.7e308 +
// 1e308 would become infinity, which JSON cannot hold.
TEST_F(StatsStoreTest, CountersNearTheirLimitStopThereInsteadOfWrapping) {
  writeFile(file_,
            R"({"version":1,"days":[{"day":"2026-03-10","words":9223372036854775800,)"
            R"("recordingSeconds":1.7e308,"dictations":9223372036854775807,"appBundleIdentifiers":[]}]})");
  {
    auto store = open();
    ASSERT_TRUE(store->record(100, 1e308, std::nullopt, utc(2026, 3, 10, 9)));
  }
  // Reading back from the file shows that the limit values themselves survive encoding and
  // decoding.
  const auto reopened = open();
  ASSERT_EQ(reopened->days().size(), 1u);
  const auto& day = reopened->days()[0];
  EXPECT_EQ(day.words, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(day.dictations, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(day.recordingSeconds, std::numeric_limits<double>::max());
  EXPECT_TRUE(categories_.empty());
}

TEST_F(StatsStoreTest, LoadingSweepsStaleTemporariesAndKeepsStoredDaysAsTheyAre) {
  // Days out of order and unsorted identifiers stay exactly as stored.
  const std::string stored =
      R"({"version":1,"days":[{"day":"2026-03-11","words":1,"recordingSeconds":1,"dictations":1,"appBundleIdentifiers":["b","a"]},)"
      R"({"day":"2026-03-10","words":1,"recordingSeconds":1,"dictations":1,"appBundleIdentifiers":[]}]})";
  writeFile(file_, stored);
  writeFile(file_.parent_path() / ".stats.json.interrupted.tmp", "partial");
  // No record follows, so both the sweep and the untouched order come from loading alone.
  const auto store = open();
  EXPECT_EQ(keys(*store), (std::vector<std::string>{"2026-03-11", "2026-03-10"}));
  EXPECT_EQ(store->days()[0].appBundleIdentifiers, (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(folderHasTemporaries());
}

TEST(InMemoryStatsStorageTest, HoldsNothingUntilWritten) {
  auto storage = std::make_shared<InMemoryStatsStorage>();
  EXPECT_FALSE(storage->load());
  // The store is given no diagnostic handler here, and recording has to work without one.
  StatsStore store(storage, [] { return platform::Calendar::gregorian("UTC"); }, {});
  EXPECT_TRUE(store.record(1, 1.0, std::nullopt, utc(2026, 3, 10)));
  EXPECT_EQ(StatsDocument::decode(storage->load().value())->days.size(), 1u);
  storage->replace("");
  // Written but empty is distinct from never written: the first load gave no value, this one gives
  // an empty string.
  EXPECT_EQ(storage->load(), "");
}

TEST(StatsPersistenceDiagnosticTest, LogsVersionAndCaseWithItsPayload) {
  const struct {
    Category category;
    const char* text;
  } cases[] = {
      {Category::unreadableDocument(7), "unreadableDocument(byteCount: 7)"},
      {Category::replaceFailed(0), "replaceFailed(byteCount: 0)"},
      {Category::loadFailed(), "loadFailed"},
      {Category::writeRefused(), "writeRefused"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.category.description(), c.text);

  // Has to exist before the log call in order to catch its line.
  testing_support::LogCapture capture;
  platform::BundleInfo info;
  info.shortVersion = "2.0";
  platform::BundleInfo::overrideMain(info);
  StatsPersistenceDiagnostic::log(StatsPersistenceDiagnostic::make(Category::unreadableDocument(7)));
  // Lifted as soon as the line is logged, since the version was already read for it and later
  // tests should not see the override.
  platform::BundleInfo::overrideMain(std::nullopt);
  testing::expectOneAppNotice(capture, "stats", "app=2.0 category=unreadableDocument(byteCount: 7)");
}

}  // namespace
}  // namespace quedra
