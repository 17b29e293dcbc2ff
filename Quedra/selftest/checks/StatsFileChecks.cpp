/*
 * Drives the Stats store over real files in scratch folders and over storages that fail on
 * purpose. A relaunch is played by a second store on the same file, so the two share nothing but
 * the bytes on disk. The unreadable samples serve both the reading and the reset checks, where the
 * corrupt one takes a different path from the future version. Resets go through the page's reset
 * model, and the figures are computed by the same summary functions the page uses, so a check
 * covers the route from request to shown value.
 */
#include "Quedra/selftest/checks/StatsFileChecks.hpp"

#include <fstream>
#include <set>

#include "Quedra/controller/StatsMeasure.hpp"
#include "Quedra/controller/StatsResetModel.hpp"
#include "Quedra/controller/StatsSummary.hpp"
#include "Quedra/selftest/doubles/FailingStorages.hpp"
#include "Quedra/selftest/harness/CollectedDiagnostics.hpp"
#include "Quedra/selftest/harness/HistoryFixture.hpp"
#include "Quedra/selftest/harness/LowerCase.hpp"
#include "Quedra/selftest/harness/RunFolder.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/StatsDayKey.hpp"
#include "Quedra/stores/StatsDocument.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra::selftest {
namespace {

const auto notes = DestinationApp::make("com.example.notes", "Notes");

// Offsets are seconds from the fixed test time. In UTC, at(60) stays on the same day, 2026-09-02,
// and at(86400) lands on 2026-09-03.
platform::Date at(double offset) { return platform::Date{kTestNow.secondsSinceReferenceDate + offset}; }
// Passed to stores as a function, in the place where others pass Calendar::current. The fixed zone
// makes the day keys the same on every machine.
platform::Calendar utc() { return platform::Calendar::gregorian("UTC"); }

// The files no version of the store can read, with their labels.
struct Unreadable {
  // Also selects the expected behaviour: the checks compare it with "corrupt", so renaming that
  // label would send the sample down the wrong path.
  const char* label;
  std::string_view contents;
};
// The first sample is version 1 JSON cut off inside a day, 28 bytes long. The second is
// well-formed JSON, 23 bytes, that only its version number makes unreadable.
constexpr Unreadable kUnreadable[] = {
    {"corrupt", "{\"version\":1,\"days\":[{\"day\":"},
    {"future version", "{\"version\":2,\"days\":[]}"},
};

using Collected = CollectedDiagnostics<StatsPersistenceDiagnostic>;

// For stores whose diagnostics are not under test.
const StatsStore::DiagnosticSink ignore = [](const StatsPersistenceDiagnostic&) {};

// The size test adds a comma only once something follows the opening bracket. Seconds print with
// six decimals, so two lists that differ by less can look alike in a failure message although they
// compare unequal.
std::string describe(const std::vector<StatsDay>& days) {
  std::string out = "[";
  for (const auto& day : days)
    out += (out.size() > 1 ? ", " : "") + day.day + " " + std::to_string(day.words) + " words " +
           std::to_string(day.recordingSeconds) + " s " + std::to_string(day.dictations) + " dictations " +
           quotedList(day.appBundleIdentifiers);
  return out + "]";
}

// Prints without a leading zero, so 0600 reads as 600. Sixteen characters leave room for the
// eleven octal digits of a 32-bit value and the terminator.
std::string octal(unsigned bits) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", bits);
  return text;
}

// A value that is not an object, null included, gives an empty set, so a file that failed to parse
// shows up as a mismatch in the caller's own message.
std::set<std::string> keys(const nlohmann::json& json) {
  std::set<std::string> out;
  if (json.is_object())
    for (const auto& item : json.items()) out.insert(item.key());
  return out;
}

std::string listed(const std::set<std::string>& names) { return quotedList({names.begin(), names.end()}); }

// Binary mode keeps the bytes exactly as given, which the size and content comparisons rely on.
// Flushing inside the check brings a write error out here and not later as a puzzling read. The
// parent folder must already exist.
void writeFile(const std::filesystem::path& file, std::string_view contents) {
  std::ofstream out(file, std::ios::binary);
  out << contents;
  expect(static_cast<bool>(out.flush()), "The fixture file " + file.string() + " must be written");
}

void checkDocument(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-stats-");
  const auto file = folder / "stats.json";
  // Builds a new storage on each call, so a read-back cannot be served from something an earlier
  // storage object kept.
  auto storage = [&] { return std::make_shared<FileStatsStorage>(file); };
  expect(StatsStore(storage(), utc).days().empty(), "A missing Stats file reads as empty");
  expect(!std::filesystem::exists(file), "Reading Stats never creates the file");

  StatsStore store(storage(), utc);
  expect(store.record(3, 2.5, notes, at(0)), "Recording to a writable Stats file succeeds");
  expect(store.record(5, 4.0, notes, at(60)), "A second dictation the same day is recorded");
  expect(store.record(2, 1.0, std::nullopt, at(86400)), "A dictation with no frontmost app is recorded");
  expect(store.record(1, 0.5, DestinationApp::make(std::nullopt, "Nameless"), at(86400)),
         "A dictation from an app without a bundle identifier is recorded");
  // The first day adds 3 + 5 words and 2.5 + 4.0 seconds over two dictations, with the same app
  // listed once. The second adds 2 + 1 words and 1.0 + 0.5 seconds and lists no app, as neither
  // dictation had a bundle identifier. These fractions are exact in binary, so comparing with ==
  // is sound.
  const std::vector<StatsDay> expected{{"2026-09-02", 8, 6.5, 2, {"com.example.notes"}},
                                       {"2026-09-03", 3, 1.5, 2, {}}};
  expect(store.days() == expected,
         "Counts add up per local day, the app is counted once, and no empty identifier is kept, got " +
             describe(store.days()));
  const auto readBack = StatsStore(storage(), utc).days();
  expect(readBack == expected,
         "A new store on the same file reads every day back, got " + describe(readBack));

  nlohmann::json json;
  // If parsing throws, the document stays null and the next check reports an empty key list
  // instead of an exception that names no rule.
  try {
    json = platform::parseBoundedJson(fileBytes(file), 16);
  } catch (const std::exception&) {
  }
  expect(keys(json) == std::set<std::string>{"version", "days"},
         "The Stats file is one document of version and days, got " + listed(keys(json)));
  // The key sets must match exactly, so an added field, for instance one holding dictated text,
  // fails just as a missing one does.
  if (json.is_object() && json.contains("days") && json["days"].is_array())
    for (const auto& day : json["days"])
      expect(keys(day) == std::set<std::string>{"day", "words", "recordingSeconds", "dictations",
                                                "appBundleIdentifiers"},
             "A Stats day holds counts and bundle identifiers only, got " + listed(keys(day)));
  expect(permissionBits(file) == 0600,
         "The Stats file is readable by its owner only, got " + octal(permissionBits(file)));
  expect(permissionBits(folder) == 0700,
         "The Stats folder is its owner's only, got " + octal(permissionBits(folder)));
  expect(folderListing(folder) == std::vector<std::string>{"stats.json"},
         "The atomic replace leaves no temporary file, got " + quotedList(folderListing(folder)));
  run.pass(
      "Stats file — daily counts and app set, relaunch read-back, counts only, owner-only, atomic replace");
}

// Covers two outcomes. A damaged file is moved aside and counting restarts at once; a file from
// another version, or one that cannot be loaded, stays where it is and blocks writing.
void checkUnreadable(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-stats-");
  // The samples are written with a plain stream, which does not create missing folders.
  std::filesystem::create_directories(folder);
  for (const auto& [label, contents] : kUnreadable) {
    const std::string a = std::string("A ") + label + " Stats file";
    const bool damaged = std::string_view(label) == "corrupt";
    // A random name per sample keeps the files apart in the shared folder and lets the search for
    // the set-aside copy match this file alone.
    const auto file = folder / (platform::Uuid::random().string() + ".json");
    writeFile(file, contents);
    // Declared before the store that reports into it, so it is destroyed after that store.
    Collected collected;
    StatsStore store(std::make_shared<FileStatsStorage>(file), &platform::Calendar::current,
                     collected.sink());
    expect(store.days().empty(), a + " starts empty");
    // Compares the whole list, so a second report fails too. The reported number is the file's
    // length: 28 for the corrupt sample, 23 for the future version.
    expect(collected.categories() == std::vector{StatsPersistenceCategory::unreadableDocument(
                                         static_cast<std::int64_t>(contents.size()))},
           a + " is reported by size, got " + collected.text());
    expect(store.notice().has_value(), a + " is told to the user");
    if (damaged) {
      // Set aside beside the file, and counting starts again in a new one.
      std::optional<std::filesystem::path> aside;
      // Only the start of the set-aside name is fixed here, so the copy is found by scanning the
      // folder for that prefix.
      for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
          aside = item.path();
      expect(aside && fileBytes(*aside) == std::string(contents), a + " is kept aside as it was");
      expect(store.record(4, 1.0, std::nullopt, kTestNow), a + " gives way to a new file that records");
      expect(StatsStore(std::make_shared<FileStatsStorage>(file), utc, ignore).days().size() == 1,
             "The new Stats file survives a relaunch");
      continue;
    }
    // A false result means not saved, not ignored: the count still shows for this session, as the
    // next checks confirm, while the file keeps its bytes.
    expect(!store.record(4, 1.0, std::nullopt, kTestNow), a + " refuses writes");
    expect(collected.categories().back() == StatsPersistenceCategory::writeRefused(),
           "A refused write is reported, got " + collected.text());
    expect(!store.days().empty() && store.days().front().dictations == 1,
           "A refused write keeps the counts for this session");
    expect(fileBytes(file) == contents, a + " is left as it was");
  }
  // Here loading itself fails, so there is no content to measure and the report carries no size.
  // The order matters: the load failure comes first, the refused write second.
  Collected collected;
  StatsStore failing(std::make_shared<FailingStatsStorage>(), &platform::Calendar::current, collected.sink());
  expect(failing.days().empty(), "An unreadable Stats file starts empty");
  expect(!failing.record(1, 1.0, std::nullopt, kTestNow), "An unreadable Stats file refuses writes");
  expect(collected.categories() ==
             std::vector{StatsPersistenceCategory::loadFailed(), StatsPersistenceCategory::writeRefused()},
         "An unreadable Stats file is reported, got " + collected.text());
  run.pass(
      "Stats unreadable file — starts empty, reported by count and told; damaged set aside and "
      "counting again; another version's or unreadable: writes refused, file left as it was");
}

// Every figure the Stats page can show of `store`: the five totals and every chart value,
// in every range, at `typingSpeed`.
std::vector<double> statsValues(const StatsStore& store, std::int64_t typingSpeed) {
  std::vector<double> values;
  for (const auto range : kStatsRanges) {
    // Taking the ranges from the fixed test time keeps the seeded days inside the same ranges
    // whenever the check runs.
    const auto days = StatsSummary::days(store.days(), range, kTestNow, utc());
    const auto totals = StatsSummary::totals(days);
    for (const auto measure : kStatsMeasures)
      values.push_back(StatsSummary::tileValue(totals, measure, typingSpeed));
    for (const auto measure : kStatsMeasures)
      for (const auto& point : StatsSummary::chart(days, measure, typingSpeed, utc()))
        values.push_back(point.value);
  }
  return values;
}

// An empty list counts as all zero, so callers first show that the same figures are not all zero
// with seeded data. NaN does not equal zero, so a figure spoiled by dividing zero by zero would
// fail.
bool allZero(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double value) { return value == 0; });
}

void checkReset(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-stats-reset-");
  const auto file = folder / "stats.json";
  StatsStore store(std::make_shared<FileStatsStorage>(file), utc);
  // Seeds two days, the day before the test time and the day itself, one with an app and one
  // without.
  store.record(40, 12.0, notes, at(-86400));
  store.record(9, 3.0, std::nullopt, kTestNow);
  const auto seeded = store.days();
  const auto seededBytes = fileBytes(file);
  // The preference writes through to this local variable, so a reset that touched the typing speed
  // would show either in the preference or here.
  std::int64_t stored = 65;
  TypingSpeedPreference speed(stored, [&](std::int64_t value) { stored = value; });
  const auto values = statsValues(store, speed.wordsPerMinute());
  expect(store.canReset() && !allZero(values), "Seeded Stats can be reset");

  StatsResetModel model;
  model.requestReset();
  expect(model.confirmingReset() && store.days() == seeded,
         "Reset asks for confirmation before changing anything");
  // Plays Cancel: once the confirmation is dismissed, even a direct confirmReset must do nothing.
  // Comparing the file's bytes as well catches a change on disk that the store in memory would not
  // show.
  model.setConfirmingReset(false);
  model.confirmReset(store);
  expect(!model.confirmingReset() && store.days() == seeded && fileBytes(file) == seededBytes,
         "Cancelling Reset keeps every value and the file");
  model.requestReset();
  model.confirmReset(store);
  expect(!model.confirmingReset() && !model.failed() && store.days().empty() && !store.canReset(),
         "A confirmed reset empties Stats");
  expect(allZero(statsValues(store, speed.wordsPerMinute())),
         "After a reset every total and chart value is zero, in every range");
  StatsStore relaunched(std::make_shared<FileStatsStorage>(file), utc);
  expect(relaunched.days().empty() && allZero(statsValues(relaunched, 65)),
         "Every Stats value is still zero after a relaunch");
  // The file must remain and decode as version 1 with no days. Reading as empty is not enough,
  // since a missing file reads as empty too.
  const auto document = StatsDocument::decode(fileBytes(file));
  expect(document && document->version == 1 && document->days.empty(),
         "The reset file is an empty current-version document");
  expect(permissionBits(file) == 0600,
         "The reset file is readable by its owner only, got " + octal(permissionBits(file)));
  expect(folderListing(folder) == std::vector<std::string>{"stats.json"}, "A reset leaves no temporary file");
  expect(speed.wordsPerMinute() == 65 && stored == 65, "A reset keeps the typing-speed preference");
  expect(store.record(2, 1.0, std::nullopt, kTestNow), "Stats records again after a reset");
  // A total of 2 words in one dictation proves that none of the 40 and 9 seeded words came back.
  const std::vector<StatsDay> counted{{StatsDayKey::key(kTestNow, utc()), 2, 1.0, 1, {}}};
  expect(StatsStore(std::make_shared<FileStatsStorage>(file), utc).days() == counted,
         "Counts after a reset start from zero and read back");
  run.pass(
      "Stats reset — confirms first and Cancel keeps all, every total and chart value zero after a relaunch, "
      "owner-only empty document, typing speed kept");
}

// Covers resets that start from a file the store could not read and resets whose write fails. The
// first must end in a store that records again, the second must leave everything as it was.
void checkResetBoundaries(SelfTestRun& run) {
  const auto folder = RunFolder::scratch(run, "quedra-stats-reset-");
  std::filesystem::create_directories(folder);
  for (const auto& [label, contents] : kUnreadable) {
    const std::string a = std::string("a ") + label + " Stats file";
    const auto file = folder / (platform::Uuid::random().string() + ".json");
    writeFile(file, contents);
    StatsStore store(std::make_shared<FileStatsStorage>(file), utc, ignore);
    if (std::string_view(label) == "corrupt") {
      // Set aside at once: the new file has nothing to reset.
      expect(store.days().empty() && !store.canReset() && !std::filesystem::exists(file),
             "A corrupt Stats file is set aside and leaves nothing to reset");
      continue;
    }
    // Being able to reset does not follow from having days to show: here the list is empty, yet
    // there is still a file to replace.
    expect(store.days().empty() && store.canReset(),
           "A " + std::string(label) + " Stats file can be reset though it reads empty");
    StatsResetModel model;
    model.requestReset();
    model.confirmReset(store);
    expect(!model.failed() && store.days().empty() && !store.canReset(), "Resetting " + a + " succeeds");
    const auto document = StatsDocument::decode(fileBytes(file));
    expect(document && document->version == 1 && document->days.empty(),
           "Resetting " + a + " replaces it with an empty document");
    // The same store refused writes for this kind of file in the earlier check, so success here
    // shows that the reset itself lifts the refusal, with no relaunch.
    expect(store.record(4, 1.0, std::nullopt, kTestNow),
           "After resetting " + a + ", writes are allowed again");
    const auto readBack = StatsStore(std::make_shared<FileStatsStorage>(file), utc).days();
    expect(readBack.size() == 1 && readBack.front().words == 4, "Counts after resetting " + a + " read back");
  }

  Collected collected;
  StatsStore unreadable(std::make_shared<FailingStatsStorage>(), &platform::Calendar::current,
                        collected.sink());
  StatsResetModel model;
  model.requestReset();
  model.confirmReset(unreadable);
  // The size logged for a failed replace is that of the empty document the reset tried to write,
  // so it is computed from the encoder instead of being fixed as a number.
  const auto emptySize = static_cast<std::int64_t>(StatsDocument{}.encode().size());
  expect(model.failed() &&
             collected.categories() == std::vector{StatsPersistenceCategory::loadFailed(),
                                                   StatsPersistenceCategory::replaceFailed(emptySize)},
         "A failed reset of an unreadable file is shown and logged by size, got " + collected.text());
  // The store stays resettable, so the user can try again, and the failed attempt must not have
  // opened the way for ordinary writes.
  expect(unreadable.canReset() && !unreadable.record(1, 1.0, std::nullopt, kTestNow),
         "After a failed reset an unreadable Stats file still refuses writes");

  StatsStore throwing(std::make_shared<ThrowingStatsStorage>(), &platform::Calendar::current,
                      collected.sink());
  // The result is not checked, because this write is expected to fail. The call is there to put
  // counts in memory that the failed reset must then keep.
  throwing.record(5, 2.0, std::nullopt, kTestNow);
  const auto kept = throwing.days();
  // The model still holds the failure from the previous reset. A new request clears it, so the
  // failure seen next belongs to this attempt.
  model.requestReset();
  model.confirmReset(throwing);
  expect(model.failed() && throwing.days() == kept && !kept.empty(),
         "A failed reset keeps every value and shows the failure");
  model.requestReset();
  model.setConfirmingReset(false);
  expect(!model.failed(), "A new reset request clears the failure");
  const std::string text = lowerCase(collected.text());
  expect(text.find("notes") == std::string::npos, "Reset diagnostics carry counts only");
  run.pass(
      "Stats reset boundaries — unreadable and future-version files reset and write again, a failed reset "
      "changes "
      "nothing, shown and logged by size");
}

}  // namespace

void checkStatsFile(SelfTestRun& run) {
  checkDocument(run);
  checkUnreadable(run);
}

void checkStatsReset(SelfTestRun& run) {
  checkReset(run);
  checkResetBoundaries(run);
}

}  // namespace quedra::selftest
