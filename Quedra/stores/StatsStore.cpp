/*
 * Counts dictations into per-day records in memory and writes the whole document back through the
 * storage. The constructor loads once, which settles the starting days, whether recording may
 * write and which notice the user sees. Recording changes memory first and storage second, so a
 * failed write keeps the counts; a reset stores the empty document first and only then clears
 * memory. Both share one write step.
 */
#include "Quedra/stores/StatsStore.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Quedra/stores/StatsDayKey.hpp"
#include "Quedra/stores/StatsDocument.hpp"

namespace quedra {

StatsStore::StatsStore(std::shared_ptr<StatsStorage> storage, CalendarProvider calendar,
                       DiagnosticSink diagnosticSink)
    : storage_(std::move(storage)),
      calendar_(std::move(calendar)),
      diagnosticSink_(std::move(diagnosticSink)) {
  load();
}

void StatsStore::load() {
  std::optional<std::string> bytes;
  try {
    bytes = storage_->load();
  } catch (const std::exception& error) {
    writable_ = false;
    report(StatsPersistenceCategory::loadFailed());
    loadNotice_ = std::string("Stats could not read its file (") + error.what() +
                  "). Dictations are counted until Quedra quits, not saved.";
    return;
  }
  // A first start: no days, no notice, and still writable.
  if (!bytes) return;
  auto document = StatsDocument::decode(*bytes);
  if (document && document->version == StatsDocument::kCurrentVersion) {
    days_ = std::move(document->days);
    return;
  }
  // Reached both by bytes that do not decode and by a document of another version; only the second
  // has a `document`.
  report(StatsPersistenceCategory::unreadableDocument(static_cast<std::int64_t>(bytes->size())));
  if (document) {
    // Another version's document: keep it intact until the user resets.
    writable_ = false;
    loadNotice_ =
        "Stats was saved by another version of Quedra and is left as it is. Dictations are "
        "counted until Quedra quits, not saved; Reset starts a new Stats file.";
    return;
  }
  // writable_ stays true on this path, so the next record can write a fresh document.
  if (const auto aside = storage_->setAside()) {
    loadNotice_ =
        "The Stats file was damaged. It is kept as " + aside->string() + " and Stats starts counting again.";
    return;
  }
  writable_ = false;
  loadNotice_ =
      "The Stats file is damaged and could not be moved aside. Dictations are counted until "
      "Quedra quits, not saved; Reset starts a new Stats file.";
}

// Returns a reference into days_, good until the vector next changes. The search runs from the
// back, so of two days with the same key the later one counts. With "a" and "c" stored, "b" is
// appended, sorted between them and looked up again, because sorting moved it.
StatsDay& StatsStore::dayFor(const std::string& key) {
  const auto findLast = [&] {
    return std::find_if(days_.rbegin(), days_.rend(), [&](const StatsDay& day) { return day.day == key; });
  };
  if (auto found = findLast(); found != days_.rend()) return *found;
  StatsDay fresh;
  fresh.day = key;
  days_.push_back(std::move(fresh));
  std::stable_sort(days_.begin(), days_.end(),
                   [](const StatsDay& a, const StatsDay& b) { return a.day < b.day; });
  return *findLast();
}

namespace {
// The builtin returns true when the sum does not fit, and the addend's sign then tells which limit
// was passed: the maximum less 2, plus 5, gives the maximum.
std::int64_t saturatingAdd(std::int64_t total, std::int64_t addend) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(total, addend, &sum)) {
    return addend > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}
}  // namespace

bool StatsStore::record(std::int64_t words, double recordingDuration,
                        const std::optional<DestinationApp>& app, platform::Date date) {
  StatsDay& day = dayFor(StatsDayKey::key(date, calendar_()));
  // Counters read from a file can sit anywhere up to the 64-bit maximum: they stop there
  // instead of wrapping into negative counts that would then be written back.
  day.words = saturatingAdd(day.words, std::max<std::int64_t>(words, 0));
  day.dictations = saturatingAdd(day.dictations, 1);
  const double seconds = day.recordingSeconds + recordingDuration;
  // Two finite values can add up to infinity, as 1.7e308 + 1.7e308 does; only that case is capped.
  const bool overflowed =
      std::isinf(seconds) && std::isfinite(day.recordingSeconds) && std::isfinite(recordingDuration);
  day.recordingSeconds = overflowed ? std::numeric_limits<double>::max() : seconds;
  if (app) {
    auto& identifiers = day.appBundleIdentifiers;
    if (std::find(identifiers.begin(), identifiers.end(), app->bundleIdentifier) == identifiers.end()) {
      identifiers.push_back(app->bundleIdentifier);
      std::sort(identifiers.begin(), identifiers.end());
    }
  }
  // Emitted before the write, because the counts have changed whether or not they get saved.
  daysChanged.emit();

  if (!writable_) {
    report(StatsPersistenceCategory::writeRefused());
    return false;
  }
  if (write(days_)) return true;
  setSaveProblem(
      "Stats could not be saved. The counts are kept until Quedra quits and saved with the next "
      "dictation. (" +
      writeFailure_ + ")");
  return false;
}

bool StatsStore::reset() {
  if (!write({})) return false;
  days_.clear();
  // Only the notice of a read-only store ends here; one saying that a damaged file was set aside
  // remains.
  if (!writable_ && loadNotice_) {
    loadNotice_.reset();
    noticeChanged.emit();
  }
  const bool wasWritable = writable_;
  writable_ = true;
  daysChanged.emit();
  if (!wasWritable) writableChanged.emit();
  return true;
}

bool StatsStore::write(const std::vector<StatsDay>& days) {
  // Declared outside the try so that the report has a size: 0 when encoding threw, the full size
  // when the storage did.
  std::string encoded;
  try {
    encoded = StatsDocument{StatsDocument::kCurrentVersion, days}.encode();
    storage_->replace(encoded);
  } catch (const std::exception& error) {
    report(StatsPersistenceCategory::replaceFailed(static_cast<std::int64_t>(encoded.size())));
    writeFailure_ = error.what();
    return false;
  }
  // The whole document is written each time: what an earlier write left unsaved is saved now.
  setSaveProblem(std::nullopt);
  return true;
}

void StatsStore::setSaveProblem(std::optional<std::string> problem) {
  if (problem == saveProblem_) return;
  saveProblem_ = std::move(problem);
  noticeChanged.emit();
}

void StatsStore::report(StatsPersistenceCategory category) const {
  if (diagnosticSink_) diagnosticSink_(StatsPersistenceDiagnostic::make(category));
}

}  // namespace quedra
