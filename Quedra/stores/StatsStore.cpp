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
  std::optional<std::string> bytes;
  try {
    bytes = storage_->load();
  } catch (const std::exception&) {
    writable_ = false;
    report(StatsPersistenceCategory::loadFailed());
    return;
  }
  if (!bytes) return;
  auto document = StatsDocument::decode(*bytes);
  if (!document || document->version != StatsDocument::kCurrentVersion) {
    // Someone else's or a damaged document: keep it intact until the user resets.
    writable_ = false;
    report(StatsPersistenceCategory::unreadableDocument(static_cast<std::int64_t>(bytes->size())));
    return;
  }
  days_ = std::move(document->days);
}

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
  daysChanged.emit();

  if (!writable_) {
    report(StatsPersistenceCategory::writeRefused());
    return false;
  }
  return write(days_);
}

bool StatsStore::reset() {
  if (!write({})) return false;
  days_.clear();
  const bool wasWritable = writable_;
  writable_ = true;
  daysChanged.emit();
  if (!wasWritable) writableChanged.emit();
  return true;
}

bool StatsStore::write(const std::vector<StatsDay>& days) {
  std::string encoded;
  try {
    encoded = StatsDocument{StatsDocument::kCurrentVersion, days}.encode();
    storage_->replace(encoded);
    return true;
  } catch (const std::exception&) {
    report(StatsPersistenceCategory::replaceFailed(static_cast<std::int64_t>(encoded.size())));
    return false;
  }
}

void StatsStore::report(StatsPersistenceCategory category) const {
  if (diagnosticSink_) diagnosticSink_(StatsPersistenceDiagnostic::make(category));
}

}  // namespace quedra
