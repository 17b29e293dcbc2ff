/*
 * Writes History through real stores on scratch folders, then judges the result both through new
 * stores on the same path and by reading the raw bytes, permissions and folder listing. A new
 * store shares no memory with the one that wrote, so building one stands in for a relaunch. The
 * steps within a check build on each other: a torn line, a stale temporary file or a blocked path
 * is put in place by hand before the next store or deletion meets it. Diagnostics go to a
 * collector where a check is about the report, and to a silent sink where an unreadable line is
 * merely part of the setup.
 */
#include "Quedra/selftest/checks/HistoryFileChecks.hpp"

#include <fstream>
#include <set>

#include "Quedra/controller/HistoryPageModel.hpp"
#include "Quedra/selftest/doubles/FailingStorages.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"
#include "Quedra/selftest/harness/CollectedDiagnostics.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/TextPieces.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

// The string and the object are both left open, so this cannot parse as JSON. It also has no line
// break, so whatever is appended next starts on the same line unless the writer breaks it first.
constexpr std::string_view kTornLine = "{\"id\":\"torn";

// The offset is in seconds from kTestNow and sets the date alone. The id is not set here, so it is
// the one a new HistoryEntry starts with, and the deletions below depend on it to find their
// entry.
HistoryEntry entry(std::string text, double offset, std::optional<DestinationApp> app = std::nullopt,
                   std::string model = kHistoryModel) {
  HistoryEntry made;
  made.text = std::move(text);
  made.date = platform::Date{kTestNow.secondsSinceReferenceDate + offset};
  made.app = std::move(app);
  made.wordCount = 3;
  made.recordingDuration = 2.5;
  made.model = std::move(model);
  return made;
}

using Collected = CollectedDiagnostics<HistoryPersistenceDiagnostic>;

const HistoryStore::DiagnosticSink ignore = [](const HistoryPersistenceDiagnostic&) {};

// Each call makes its own storage object, so two stores on one path can agree only through the
// file.
std::unique_ptr<HistoryStore> store(const std::filesystem::path& file,
                                    HistoryStore::DiagnosticSink sink = HistoryPersistenceDiagnostic::log) {
  return std::make_unique<HistoryStore>(std::make_shared<FileHistoryStorage>(file), std::move(sink));
}

// The store lasts until the end of this return statement, and its entries are in the returned
// vector by then.
std::vector<HistoryEntry> relaunch(const std::filesystem::path& file) { return store(file)->entries(); }

std::string texts(const std::vector<HistoryEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& each : entries) out.push_back(each.text);
  return quotedList(out);
}

// Writes behind the store's back, in append mode so that earlier lines stay. The flush puts the
// bytes in the file before the next store reads it, and turns a failed write into a failed check.
void appendTornLine(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << kTornLine;
  expect(static_cast<bool>(out.flush()), "The torn line must be written");
}

// Gives permission bits the way they are usually written: 0600 becomes "600". Sixteen characters
// are ample, as a 32-bit value takes at most eleven octal digits.
std::string octal(unsigned bits) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", bits);
  return text;
}

void checkFile(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-history-");
  const auto file = folder / "history.jsonl";
  expect(store(file)->entries().empty(), "A missing History file reads as empty");
  // The store above has already read the missing path, so a file found here could only have come
  // from reading.
  expect(!std::filesystem::exists(file), "Reading History never creates the file");

  const auto first = entry("First saved phrase", 0, DestinationApp::make("com.example.notes", "Notes"));
  // The line break inside this text is deliberate. Written unescaped it would split the entry over
  // two lines, and the count of pieces below would be three instead of two. This entry also has no
  // app, which tests that optional key.
  const auto second = entry("Second saved\nphrase", 60, std::nullopt, "whisper-small");
  auto writer = store(file);
  expect(writer->record(first) && writer->record(second), "Recording to a writable History file succeeds");
  expect(writer->entries() == std::vector{second, first}, "The store lists entries newest first");
  // The writer is still alive here, so its records must reach the file when record returns, not
  // when the store is destroyed.
  const auto readBack = relaunch(file);
  expect(readBack == std::vector{second, first},
         "A new store on the same file reads every entry back, newest first, got " + texts(readBack));

  const auto pieces = platform::nonEmptyPiecesBetween(fileBytes(file), '\n');
  expect(pieces.size() == 2,
         "The History file holds one line per entry" + got(static_cast<long long>(pieces.size())));
  const std::set<std::string> allowed{"id", "text", "date", "app", "wordCount", "recordingDuration", "model"};
  for (const auto& piece : pieces) {
    // Stays empty when a line does not parse or is not an object. The required keys are then
    // missing, so the swallowed exception still ends as a failed check, with a message that shows
    // the keys.
    std::set<std::string> keys;
    try {
      const auto json = platform::parseBoundedJson(piece, 16);
      if (json.is_object())
        for (const auto& item : json.items()) keys.insert(item.key());
    } catch (const std::exception&) {
    }
    // Checked in both directions: each required key must be there, and no key outside the set may
    // be. Only app may be missing, since an entry without a destination has none.
    bool valid = true;
    for (const auto& key : allowed)
      if (key != "app" && !keys.count(key)) valid = false;
    for (const auto& key : keys)
      if (!allowed.count(key)) valid = false;
    expect(valid, "A History line holds text and metadata only, got " +
                      quotedList(std::vector<std::string>(keys.begin(), keys.end())));
  }
  expect(permissionBits(file) == 0600,
         "The History file is readable by its owner only, got " + octal(permissionBits(file)));

  appendTornLine(file);
  Collected collected;
  auto torn = store(file, collected.sink());
  expect(torn->entries() == std::vector{second, first},
         "A torn line is skipped and every whole entry still reads, got " + texts(torn->entries()));
  // One report with a count of one: the two whole lines are not counted, and the torn one is not
  // reported twice.
  expect(collected.categories() == std::vector{HistoryPersistenceCategory::undecodableRecords(1)},
         "A skipped line is reported by count, got " + collected.text());
  // The file now ends in the middle of a line. Appended straight after it, this entry would merge
  // with the torn text and be lost on the next read, so reading it back proves that it got a line
  // of its own.
  const auto third = entry("Third saved phrase", 120);
  expect(torn->record(third), "Recording after a torn line succeeds");
  expect(store(file, ignore)->entries() == std::vector{third, second, first},
         "An entry appended after a torn line reads back");

  Collected failing;
  HistoryStore unreadable(std::make_shared<FailingHistoryStorage>(), failing.sink());
  expect(unreadable.entries().empty(), "An unreadable History file starts empty");
  expect(failing.categories() == std::vector{HistoryPersistenceCategory::loadFailed()},
         "An unreadable History file is reported, got " + failing.text());
  run.pass(
      "History file — relaunch read-back newest first, text and metadata only, owner-only, torn line "
      "skipped");
}

void checkDeletes(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-history-delete-");
  const auto file = folder / "history.jsonl";
  const auto keptFirst = entry("Kept first", 0), deleted = entry("Deleted middle", 60),
             keptLast = entry("Kept last", 120);
  auto s = store(file);
  s->record(keptFirst);
  s->record(deleted);
  s->record(keptLast);
  // The middle entry goes, so a rewrite that cut off the lines before or after it would lose a
  // neighbour and fail.
  expect(s->deleteEntry(deleted.id), "Deleting one History entry succeeds");
  expect(s->entries() == std::vector{keptLast, keptFirst},
         "Deleting one entry keeps the others newest first, got " + texts(s->entries()));
  expect(relaunch(file) == std::vector{keptLast, keptFirst},
         "A deleted entry stays deleted after a relaunch");
  expect(folderListing(folder) == std::vector<std::string>{"history.jsonl"},
         "A deletion leaves no temporary or backup file");
  // Asked again because a deletion replaces the file, and the replacement must carry the same
  // permissions as the first one.
  expect(permissionBits(file) == 0600,
         "The rewritten History file is readable by its owner only, got " + octal(permissionBits(file)));
  // The entry returns with its old date, offset 60, yet is listed ahead of the one at offset 120.
  // Newest first therefore means last recorded, not latest date.
  expect(s->record(deleted) && relaunch(file) == std::vector{deleted, keptLast, keptFirst},
         "Recording appends to the rewritten file");

  appendTornLine(file);
  auto t = store(file, ignore);
  // The raw lines are taken before the deletion and the deleted one is struck out below. Comparing
  // what remains covers the order and bytes of the other lines, including the torn one that no
  // store can decode.
  auto before = platform::nonEmptyPiecesBetween(fileBytes(file), '\n');
  expect(t->deleteEntry(keptLast.id), "Deleting from a file with an unreadable line succeeds");
  std::erase_if(before, [](const std::string& line) { return line.find("Kept last") != std::string::npos; });
  expect(platform::nonEmptyPiecesBetween(fileBytes(file), '\n') == before,
         "A deletion keeps every other line, including an unreadable one, byte for byte");
  Collected collected;
  expect(store(file, collected.sink())->entries() == std::vector{deleted, keptFirst} &&
             collected.categories() == std::vector{HistoryPersistenceCategory::undecodableRecords(1)},
         "After the deletion the unreadable line and the other entries remain");

  expect(t->deleteAll() && t->entries().empty(), "Delete all empties History");
  // Unlike deleting one entry, which keeps lines it cannot decode, this must leave zero bytes. The
  // file itself stays in place.
  expect(std::filesystem::exists(file) && std::filesystem::file_size(file) == 0,
         "Delete all leaves an empty History file, including no unreadable line");
  expect(relaunch(file).empty(), "Deleted entries stay deleted after a relaunch");

  // The temporary stream closes at the end of this statement, so the stale file is complete before
  // the store below is built.
  std::ofstream(folder / (".history.jsonl." + platform::Uuid::random().string() + ".tmp"))
      << "Stale replacement text";
  // Building the store is enough: the result is dropped without asking for entries, and the stale
  // file must already be gone.
  store(file);
  expect(folderListing(folder) == std::vector<std::string>{"history.jsonl"},
         "Reading History removes a temporary file left by an interrupted replace");
  run.pass(
      "History delete — one entry or all, atomic rewrite, unreadable lines kept by one delete, relaunch, no "
      "leftover "
      "files");
}

void checkDeleteFailure(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-history-delete-failure-");
  const auto file = folder / "history.jsonl";
  Collected collected;
  auto d = store(file, collected.sink());
  const auto undeletable = entry("Undeletable secret", 0);
  // Recorded while the file still works, so the store's list holds an entry that a failed deletion
  // could wrongly drop.
  d->record(undeletable);
  // A folder where the file was: it cannot be read, and nothing can be renamed onto it.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  // An empty folder can be removed like a file, an occupied one cannot. The content keeps the
  // obstacle in place for both deletions.
  std::ofstream(file / "occupied").flush();

  // The list in memory has to keep the entry too. If it were dropped first and the rewrite then
  // failed, the list would show a deletion that never happened.
  expect(!d->deleteEntry(undeletable.id) && d->entries() == std::vector{undeletable},
         "A delete whose records cannot be read deletes nothing");
  expect(!d->deleteAll() && d->entries() == std::vector{undeletable},
         "A Delete all whose rename fails deletes nothing");
  expect(folderListing(folder) == std::vector<std::string>{"history.jsonl"},
         "A failed replace leaves no temporary file");
  // One report for each of the two refused deletions above, in order. The failed replacement is
  // reported as well as returned as false.
  const std::vector expected{HistoryPersistenceCategory::rewriteFailed(0),
                             HistoryPersistenceCategory::rewriteFailed(0)};
  expect(collected.categories() == expected, "Failed deletions are logged by count, got " + collected.text());
  // The word comes from the text of the entry recorded above, so a diagnostic that quoted the
  // entry would be caught here.
  expect(collected.text().find("secret") == std::string::npos, "The diagnostic carries no transcript text");
  HistoryStore failing(std::make_shared<FailingHistoryStorage>(), ignore);
  expect(!failing.deleteEntry(platform::Uuid::random()) && !failing.deleteAll(),
         "Storage that cannot be read or replaced deletes nothing");
  run.pass(
      "History delete failure — nothing deleted, list matches the file, no temporary file, logged by count");
}

// Deletes through the page model instead of calling the store directly, then searches the contents
// of the files in the folder. That also finds a phrase left in a copy or temporary file, which
// reading entries back would miss.
void checkDeleteCanary(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-history-canary-");
  const auto file = folder / "history.jsonl";
  auto c = store(file);
  TestPasteboard pasteboard;
  HistoryPageModel page(pasteboard);
  const auto kept = entry("Kept beside the canary", 0);
  const auto canaryOne = entry(canaryPhrase(), 60), canaryTwo = entry(canaryPhrase(), 120);
  c->record(kept);
  c->record(canaryOne);
  // The search has to find the phrase before the deletion, or finding nothing afterwards would
  // prove nothing.
  expect(filesContaining(canaryOne.text, folder) == std::vector<std::string>{"history.jsonl"},
         "The canary phrase is saved before its deletion");
  page.deleteEntry(canaryOne, *c, c->entries());
  expect(filesContaining(canaryOne.text, folder).empty(), "No file holds a deleted entry's phrase");
  expect(relaunch(file) == std::vector{kept}, "The entry kept beside the canary reads back");
  c->record(canaryTwo);
  expect(filesContaining(canaryTwo.text, folder) == std::vector<std::string>{"history.jsonl"},
         "The Delete all canary phrase is saved");
  // The page is put into its confirming state first, as confirmDeleteAll is the answer to that
  // question.
  page.setConfirmingDeleteAll(true);
  page.confirmDeleteAll(*c);
  // The neighbour's text is searched for too: it survived the single deletion, but Delete all must
  // take it as well.
  expect(filesContaining(canaryTwo.text, folder).empty() && filesContaining("Kept beside", folder).empty(),
         "No file holds any text after Delete all");
  expect(relaunch(file).empty(), "History is empty after Delete all and a relaunch");
  run.pass(
      "History delete canary — a deleted phrase is in no file in the folder, after one delete and after "
      "Delete all");
}

}  // namespace

void checkHistoryFile(SelfTestRun& run) { checkFile(run); }

// The three checks use scratch folders of their own, so the blocked path made by the second cannot
// disturb the third.
void checkHistoryDelete(SelfTestRun& run) {
  checkDeletes(run);
  checkDeleteFailure(run);
  checkDeleteCanary(run);
}

}  // namespace quedra::selftest
