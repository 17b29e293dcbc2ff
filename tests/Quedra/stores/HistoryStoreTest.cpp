/*
 * Checks the history list against its storage, through real files, through a storage that fails on
 * demand and through one in memory. Entries are appended to the file oldest first and listed
 * newest first, and a deletion rewrites the file. A failed append still keeps the entry in the
 * list, while a failed rewrite leaves list and file alone. Failures reach the test as categories
 * through a callback, so the file tests share one list of them and clear it between starts. Disk
 * trouble is produced with process resource limits that hold for a small scope.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "platform/core/BundleInfo.hpp"
#include "platform/core/Error.hpp"
#include "tests/Quedra/stores/ResourceLimit.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the category's own
// namespace; inside the unnamed namespace below it would not be found.
void PrintTo(const HistoryPersistenceCategory& category, std::ostream* out) {
  *out << category.description();
}

namespace {

using testing_support::permissionsOf;
using testing_support::readFile;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Category = HistoryPersistenceCategory;

// The id is left to the entry's default. Tests that delete one of several entries rely on it
// differing from entry to entry.
HistoryEntry makeEntry(std::string text, double date, std::optional<DestinationApp> app = std::nullopt) {
  HistoryEntry entry;
  entry.text = std::move(text);
  entry.date = platform::Date{date};
  entry.app = std::move(app);
  entry.wordCount = 2;
  entry.recordingDuration = 1.25;
  entry.model = "parakeet-tdt-0.6b-v3";
  return entry;
}

// A final line feed adds no empty line: "a\nb" and "a\nb\n" both give two lines. Empty lines in
// the middle are kept. A test that cares about the last line feed must therefore compare the raw
// bytes.
std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

bool hasTemporaries(const std::filesystem::path& folder) {
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.path().filename().string().ends_with(".tmp")) return true;
  }
  return false;
}

// A store over the file "Quedra/history.jsonl" in a scratch folder; each `open()` is a
// new start of the application.
class HistoryStoreFileTest : public ::testing::Test {
 protected:
  // The callback appends to the fixture's list, which goes on growing over several stores; a test
  // that opens more than one clears it where it wants the reports of the latest alone.
  std::unique_ptr<HistoryStore> open() {
    return std::make_unique<HistoryStore>(
        std::make_shared<FileHistoryStorage>(file_),
        [this](const HistoryPersistenceDiagnostic& d) { categories_.push_back(d.category); });
  }
  std::vector<std::string> texts(const HistoryStore& store) const {
    std::vector<std::string> out;
    for (const auto& entry : store.entries()) out.push_back(entry.text);
    return out;
  }

  TemporaryDirectory root_;
  // Built from the scratch folder, so it must be declared after it. The "Quedra" folder inside is
  // not created here, which lets a test see whether loading creates it.
  std::filesystem::path file_ = root_ / "Quedra" / "history.jsonl";
  std::vector<Category> categories_;
};

TEST_F(HistoryStoreFileTest, AMissingFileIsAnEmptyHistoryAndLoadingCreatesNothing) {
  const auto store = open();
  EXPECT_TRUE(store->entries().empty());
  EXPECT_TRUE(categories_.empty());
  // Looks at the parent folder and not just the file, so a load that made the folder would be
  // noticed.
  EXPECT_FALSE(std::filesystem::exists(file_.parent_path()));
}

TEST_F(HistoryStoreFileTest, RecordedEntriesSurviveARestartNewestFirstWithEveryField) {
  const auto first = makeEntry("First", 800000000.5, DestinationApp{"org.example.Notes", "Notes"});
  const auto second = makeEntry("Second saved\nphrase", 800000100.25);
  {
    auto store = open();
    EXPECT_TRUE(store->record(first));
    EXPECT_TRUE(store->record(second));
    EXPECT_EQ(store->entries(), (std::vector<HistoryEntry>{second, first}));
  }
  // The first store is gone by now, so these entries can come from nowhere but the file.
  EXPECT_EQ(open()->entries(), (std::vector<HistoryEntry>{second, first}));

  const auto lines = linesOf(readFile(file_));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(readFile(file_).back(), '\n');
  const std::set<std::string> allKeys = {"id",   "text", "date", "app", "wordCount", "recordingDuration",
                                         "model"};
  std::set<std::string> withoutApp = allKeys;
  withoutApp.erase("app");
  const auto keysOf = [](const std::string& line) {
    std::set<std::string> keys;
    const auto object = nlohmann::json::parse(line);
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
  };
  EXPECT_EQ(keysOf(lines[0]), allKeys);
  EXPECT_EQ(keysOf(lines[1]), withoutApp);
  EXPECT_EQ(permissionsOf(file_), 0600u);
  EXPECT_EQ(permissionsOf(file_.parent_path()), 0700u);
  EXPECT_TRUE(categories_.empty());
}

// A last line torn by an older crash is skipped and counted; every whole record loads, and
// the next record goes on a line of its own.
TEST_F(HistoryStoreFileTest, ATornLastLineIsSkippedWithoutLosingTheOtherRecords) {
  const auto long2142 = [] {
    auto entry = makeEntry("", 3);
    // Sizes the text so that the whole line has 2142 bytes: the length of the entry with empty
    // text is subtracted, and each 'y' adds one byte because it needs no escape. Were the empty
    // entry 200 bytes long, the text would get 1942.
    entry.text = std::string(2142 - makeEntry("", 3).encode().size(), 'y');
    return entry.encode();
  }();
  ASSERT_EQ(long2142.size(), 2142u);
  const std::pair<const char*, std::string> torn[] = {
      {"cut inside the text", R"({"id":"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6","text":"unfini)"},
      {"cut after the brace", "{"},
      {"cut inside an escape", R"({"id":"0F8A3D4E-1B2C-4D5E-8F90-A1B2C3D4E5F6","text":"a\u00)"},
      {"the first 257 bytes of a 2,142-byte record", long2142.substr(0, 257)},
  };
  const auto first = makeEntry("first", 1);
  const auto second = makeEntry("second", 2);
  for (const auto& [what, tail] : torn) {
    // The tail is written without a line feed, as an interrupted append would leave it.
    writeFile(file_, first.encode() + "\n" + second.encode() + "\n" + tail);
    categories_.clear();
    auto store = open();
    EXPECT_EQ(texts(*store), (std::vector<std::string>{"second", "first"})) << what;
    EXPECT_EQ(categories_, std::vector<Category>{Category::undecodableRecords(1)}) << what;

    EXPECT_TRUE(store->record(makeEntry("after", 4))) << what;
    // The torn tail stays in the file as a third line and the new record becomes the fourth.
    // Without a line feed put between them, the two would merge and the new record would be lost
    // at the next start.
    EXPECT_EQ(linesOf(readFile(file_)),
              (std::vector<std::string>{first.encode(), second.encode(), tail, store->entries()[0].encode()}))
        << what;
    categories_.clear();
    EXPECT_EQ(texts(*open()), (std::vector<std::string>{"after", "second", "first"})) << what;
    // Recording does not remove the torn line, so the next start counts it once more.
    EXPECT_EQ(categories_, std::vector<Category>{Category::undecodableRecords(1)}) << what;
  }
}

// An append the disk cannot take whole leaves the file byte for byte as it was (a torn
// tail from an older crash included), the user is told why, and the next record saves
// the refused one before itself.
TEST_F(HistoryStoreFileTest, AnAppendThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::string before;   // the file's bytes before the refused append
    std::uintmax_t room;  // bytes the disk takes past them
  };
  const auto kept = makeEntry("kept", 1).encode() + "\n";
  const Case cases[] = {
      {"room for part of the line", kept, 100},
      {"room for one byte", kept, 1},
      {"no room at all", kept, 0},
      {"after a torn tail, room for part of the line", kept + "{\"id\":\"torn", 100},
  };
  for (const auto& [what, before, room] : cases) {
    writeFile(file_, before);
    categories_.clear();
    auto store = open();
    const auto big = makeEntry(std::string(2000, 'x'), 2);
    {
      // The limit is on the size a file may grow to, not on the bytes of one write, hence the sum.
      // With 250 bytes before and room for 100, writing stops at 350, far short of a record
      // holding 2000 letters. The inner scope ends the limit before the later record is saved.
      testing::ResourceLimit limit(RLIMIT_FSIZE, before.size() + room);
      EXPECT_FALSE(store->record(big)) << what;
    }
    EXPECT_EQ(readFile(file_), before) << what;
    // The last category is compared, not the whole list, because the torn case has already
    // reported an undecodable record on loading. The count is the record's length without its line
    // feed.
    EXPECT_EQ(categories_.back(), Category::appendFailed(static_cast<std::int64_t>(big.encode().size())))
        << what;
    EXPECT_EQ(store->entries().front(), big) << what;  // still listed for this run
    ASSERT_TRUE(store->saveProblem()) << what;
    // This is the system's text for EFBIG, the error for growing past the limit; the message must
    // name the file as well.
    EXPECT_NE(store->saveProblem()->find("File too large"), std::string::npos) << *store->saveProblem();
    EXPECT_NE(store->saveProblem()->find(file_.string()), std::string::npos) << *store->saveProblem();

    EXPECT_TRUE(store->record(makeEntry("later", 3))) << what;
    EXPECT_FALSE(store->saveProblem()) << what;
    // Recording "later" also saved the refused entry, and ahead of it, so a fresh start lists them
    // in the order they were recorded, reversed.
    EXPECT_EQ(texts(*open()), (std::vector<std::string>{"later", big.text, "kept"})) << what;
  }
}

// A device that is always full refuses the append with its own error.
TEST(FileHistoryStorageTest, AFullDeviceRefusesTheAppend) {
  // Linux provides this device, on which writes fail with ENOSPC; elsewhere the test is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FileHistoryStorage full("/dev/full");
  try {
    full.append(makeEntry("never", 1).encode());
    FAIL() << "the append to /dev/full succeeded";
  } catch (const platform::PosixError& error) {
    EXPECT_EQ(error.code(), ENOSPC) << error.what();
  }
}

TEST_F(HistoryStoreFileTest, AnUnreadablePathGivesAnEmptyStoreThatReportsLoadFailed) {
  // A folder in the file's place exists but cannot be read as a file. Unlike a missing file, which
  // counts as an empty history without a report, this is a load failure.
  std::filesystem::create_directories(file_);  // a folder named history.jsonl
  const auto store = open();
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(categories_, std::vector<Category>{Category::loadFailed()});
}

TEST_F(HistoryStoreFileTest, DeletingOneEntryRewritesTheFileAndKeepsUndecodableLines) {
  auto store = open();
  const auto a = makeEntry("a", 1), b = makeEntry("b", 2), c = makeEntry("c", 3);
  for (const auto& entry : {a, b, c}) ASSERT_TRUE(store->record(entry));
  const std::string undecodable = "{\"not\":\"an entry\"}";
  // Added behind the open store's back. It can survive the deletion only if the rewrite starts
  // from the file's present bytes and not from the entries in memory.
  writeFile(file_, readFile(file_) + undecodable + "\n");
  writeFile(file_.parent_path() / ".history.jsonl.stale.tmp", "left by a crash");
  // Loosens the permissions so that the check for 0600 after the deletion shows that a rewrite
  // restores them.
  std::filesystem::permissions(file_, std::filesystem::perms(0644));

  int changes = 0;
  store->entriesChanged.connect([&] { ++changes; });
  EXPECT_TRUE(store->deleteEntry(b.id));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(texts(*store), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(linesOf(readFile(file_)), (std::vector<std::string>{a.encode(), c.encode(), undecodable}));
  EXPECT_EQ(permissionsOf(file_), 0600u);
  // The stale temporary planted above must be gone too, not just the one this rewrite may have
  // used.
  EXPECT_FALSE(hasTemporaries(file_.parent_path()));

  EXPECT_TRUE(store->record(makeEntry("d", 4)));
  EXPECT_EQ(texts(*open()), (std::vector<std::string>{"d", "c", "a"}));
}

TEST_F(HistoryStoreFileTest, DeletingAnUnknownIdStillRewritesEveryLineWithItsLineFeed) {
  const auto a = makeEntry("a", 1);
  writeFile(file_, a.encode() + "\n\ngarbage");  // an empty line and no final line feed
  auto store = open();
  EXPECT_TRUE(store->deleteEntry(platform::Uuid::random()));
  // Nothing matched the id, yet the file is normalised: the empty line is dropped, and "garbage"
  // is kept and gains the line feed it lacked.
  EXPECT_EQ(readFile(file_), a.encode() + "\ngarbage\n");
  EXPECT_EQ(texts(*store), std::vector<std::string>{"a"});
}

TEST_F(HistoryStoreFileTest, DeleteAllEmptiesTheFileUndecodableLinesIncluded) {
  writeFile(file_, makeEntry("a", 1).encode() + "\nnot json\n");
  auto store = open();
  EXPECT_TRUE(store->deleteAll());
  EXPECT_TRUE(store->entries().empty());
  EXPECT_EQ(readFile(file_), "");
  categories_.clear();
  // An empty file loads as an empty history with nothing to report, just as a missing one does.
  EXPECT_TRUE(open()->entries().empty());
  EXPECT_TRUE(categories_.empty());
}

TEST_F(HistoryStoreFileTest, AFailedRewriteChangesNeitherTheListNorTheFile) {
  auto store = open();
  const auto a = makeEntry("a", 1), b = makeEntry("b", 2);
  ASSERT_TRUE(store->record(a));
  ASSERT_TRUE(store->record(b));
  const auto before = readFile(file_);
  {
    // Ten bytes are fewer than the one line to be kept, so the rewrite runs out of room. The scope
    // must end before the file is read again below, and the same goes for the limit on open files.
    testing::ResourceLimit limit(RLIMIT_FSIZE, 10);  // the temporary is cut short
    EXPECT_FALSE(store->deleteEntry(a.id));
  }
  {
    testing::ResourceLimit limit(RLIMIT_NOFILE, 0);  // no temporary can be opened
    EXPECT_FALSE(store->deleteAll());
  }
  // The reported size is that of the data the rewrite was to leave: b's line with its line feed
  // after deleting a, and nothing after deleting all.
  const auto keptSize = static_cast<std::int64_t>(b.encode().size() + 1);
  EXPECT_EQ(categories_,
            (std::vector<Category>{Category::rewriteFailed(keptSize), Category::rewriteFailed(0)}));
  EXPECT_EQ(store->entries(), (std::vector<HistoryEntry>{b, a}));
  EXPECT_EQ(readFile(file_), before);
  EXPECT_FALSE(hasTemporaries(file_.parent_path()));
}

// A storage whose operations fail on demand.
class FailingStorage final : public HistoryStorage {
 public:
  // Read at each call, so a test can let the store start normally and switch a failure on or off
  // later.
  bool failLoad = false, failAppend = false, failReplace = false;
  InMemoryHistoryStorage inner;

  std::optional<std::string> load() override {
    if (failLoad) throw std::runtime_error("load");
    return inner.load();
  }
  void append(std::string_view record) override {
    if (failAppend) throw std::runtime_error("append");
    inner.append(record);
  }
  void replace(std::string_view data) override {
    if (failReplace) throw std::runtime_error("replace");
    inner.replace(data);
  }
};

TEST(HistoryStoreTest, StorageFailuresAreReportedAndLeaveTheListAsTheOperationPromises) {
  auto storage = std::make_shared<FailingStorage>();
  std::vector<Category> categories;
  HistoryStore store(storage,
                     [&](const HistoryPersistenceDiagnostic& d) { categories.push_back(d.category); });
  const auto a = makeEntry("a", 1);
  ASSERT_TRUE(store.record(a));

  storage->failAppend = true;
  const auto b = makeEntry("b", 2);
  // The append fails but the entry is listed all the same, ahead of a; the storage now holds a
  // alone.
  EXPECT_FALSE(store.record(b));
  EXPECT_EQ(store.entries(), (std::vector<HistoryEntry>{b, a}));

  auto unencodable = makeEntry("bad \xff", 3);
  // Encoding fails before there is a record to measure, which is why the second category expected
  // below has a size of 0. The entry still joins the list.
  EXPECT_FALSE(store.record(unencodable));
  EXPECT_EQ(store.entries().size(), 3u);

  storage->failLoad = true;
  // The rewrite has to load the stored lines first. With that load failing the new size is not
  // known, so 0 is reported.
  EXPECT_FALSE(store.deleteEntry(a.id));
  storage->failLoad = false;
  storage->failReplace = true;
  // Storage never received b, so the data to be written is a's line, and its length with the line
  // feed is the size reported.
  EXPECT_FALSE(store.deleteEntry(b.id));
  EXPECT_FALSE(store.deleteAll());
  EXPECT_EQ(store.entries().size(), 3u);

  const auto aLine = static_cast<std::int64_t>(a.encode().size() + 1);
  EXPECT_EQ(categories,
            (std::vector<Category>{Category::appendFailed(static_cast<std::int64_t>(b.encode().size())),
                                   Category::appendFailed(0), Category::rewriteFailed(0),
                                   Category::rewriteFailed(aLine), Category::rewriteFailed(0)}));

  // An entry only in memory leaves the list like any other once storage works again.
  storage->failReplace = false;
  // The stored data has no line for b, and deleting it still succeeds and shortens the list from
  // three to two.
  EXPECT_TRUE(store.deleteEntry(b.id));
  EXPECT_EQ(store.entries().size(), 2u);
}

TEST(HistoryStoreTest, ALoadFailureStillLetsRecordingAppend) {
  auto storage = std::make_shared<FailingStorage>();
  storage->failLoad = true;
  HistoryStore store(storage, [](const HistoryPersistenceDiagnostic&) {});
  // The load failed when the store was built, but that does not block later appends.
  EXPECT_TRUE(store.record(makeEntry("a", 1)));
  EXPECT_EQ(storage->inner.data, store.entries()[0].encode() + "\n");
}

TEST(HistoryStoreTest, LinesWithTheSameIdBothLoadInFileOrderReversed) {
  auto storage = std::make_shared<InMemoryHistoryStorage>();
  auto older = makeEntry("older", 500);
  auto newer = makeEntry("newer", 100);  // recorded later, dated earlier
  newer.id = older.id;
  storage->append(older.encode());
  storage->append(newer.encode());
  HistoryStore store(storage);
  // Order comes from the position in the file, not from the date: the line appended last is listed
  // first although its date is 100 against 500.
  EXPECT_EQ(store.entries(), (std::vector<HistoryEntry>{newer, older}));
  // Deletion goes by id, so it takes both entries and both lines.
  EXPECT_TRUE(store.deleteEntry(older.id));
  EXPECT_TRUE(store.entries().empty());
  EXPECT_EQ(storage->data, "");
}

TEST(InMemoryHistoryStorageTest, StartsWithNothingAndAppendsLines) {
  InMemoryHistoryStorage storage;
  EXPECT_FALSE(storage.load());
  storage.append("{}");
  EXPECT_EQ(storage.load(), "{}\n");
  storage.replace("");
  // Replacing with nothing leads back to the initial state: loading gives no value, not an empty
  // string.
  EXPECT_FALSE(storage.load());
}

TEST(HistoryPersistenceDiagnosticTest, LogsVersionAndCaseWithItsPayload) {
  const struct {
    Category category;
    const char* text;
  } cases[] = {
      {Category::undecodableRecords(2), "undecodableRecords(count: 2)"},
      {Category::appendFailed(311), "appendFailed(byteCount: 311)"},
      {Category::rewriteFailed(0), "rewriteFailed(byteCount: 0)"},
      {Category::loadFailed(), "loadFailed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.category.description(), c.text);

  testing_support::LogCapture capture;
  platform::BundleInfo info;
  info.shortVersion = "1.4.0";
  // The override is global to the process. It is set before each diagnostic is made, first with a
  // version and then without one, and lifted at the end so that other tests do not see it.
  platform::BundleInfo::overrideMain(info);
  HistoryPersistenceDiagnostic::log(HistoryPersistenceDiagnostic::make(Category::appendFailed(311)));
  info.shortVersion.reset();
  platform::BundleInfo::overrideMain(info);
  HistoryPersistenceDiagnostic::log(HistoryPersistenceDiagnostic::make(Category::loadFailed()));
  platform::BundleInfo::overrideMain(std::nullopt);

  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].subsystem, "local.quedra.app");
  EXPECT_EQ(records[0].category, "history");
  EXPECT_EQ(records[0].level, platform::LogLevel::notice);
  EXPECT_EQ(records[0].message, "app=1.4.0 category=appendFailed(byteCount: 311)");
  // With no version set, the word "unversioned" takes its place, so the message keeps its shape.
  EXPECT_EQ(records[1].message, "app=unversioned category=loadFailed");
}

}  // namespace
}  // namespace quedra
