// Daily usage statistics: per local calendar day, the words delivered, seconds recorded,
// dictations and receiving applications, kept as one StatsDocument in a StatsStorage.
//
// A stored document that does not decode is set aside by its storage (kept for the user)
// and a new one starts. One that cannot be read, carries a version other than 1, or cannot
// be set aside is never overwritten by recording: the store then starts empty and
// read-only (`writable()` false) until a reset succeeds. Storage problems never throw:
// changes return whether storage accepted them and hand a StatsPersistenceDiagnostic to
// the sink, and `notice()` tells the user what happened.
//
// Thread-compatible: the application uses it from the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/stores/DestinationApp.hpp"
#include "Quedra/stores/StatsDay.hpp"
#include "Quedra/stores/StatsPersistenceDiagnostic.hpp"
#include "Quedra/stores/StatsStorage.hpp"
#include "platform/core/Calendar.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Signal.hpp"

namespace quedra {

class StatsStore {
 public:
  using CalendarProvider = std::function<platform::Calendar()>;
  using DiagnosticSink = std::function<void(const StatsPersistenceDiagnostic&)>;

  // Loads at once. `calendar` is asked anew for every record, so a change of the time
  // zone applies to the next dictation; by default it is the machine's current zone.
  explicit StatsStore(std::shared_ptr<StatsStorage> storage,
                      CalendarProvider calendar = &platform::Calendar::current,
                      DiagnosticSink diagnosticSink = StatsPersistenceDiagnostic::log);
  StatsStore(const StatsStore&) = delete;
  StatsStore& operator=(const StatsStore&) = delete;

  const std::vector<StatsDay>& days() const { return days_; }
  bool writable() const { return writable_; }
  // True when there is something to clear: days, or a read-only document.
  bool canReset() const { return !days_.empty() || !writable_; }
  StatsStorage& storage() const { return *storage_; }
  // For the user: why the last write failed while it keeps failing, otherwise what the load
  // found (a damaged document set aside, a document left alone); nullopt when all is well.
  std::optional<std::string> notice() const { return saveProblem_ ? saveProblem_ : loadNotice_; }

  // Adds one dictation to its day (the calendar day of `date`), then writes the whole
  // document when writable. False when nothing was written (read-only, encoding or
  // replace failed); the counts stay in memory for this run either way.
  bool record(std::int64_t words, double recordingDuration, const std::optional<DestinationApp>& app,
              platform::Date date);

  // Writes the empty document, whatever `writable()` says; on success clears the days and
  // makes the store writable. False, with nothing changed, when the write failed.
  bool reset();

  // Where diagnostics go from now on (the self-test collects them).
  void setDiagnosticSink(DiagnosticSink sink) { diagnosticSink_ = std::move(sink); }

  // Emitted after every change of `days()`, of `writable()`, and of `notice()`.
  platform::Signal<> daysChanged;
  platform::Signal<> writableChanged;
  platform::Signal<> noticeChanged;

 private:
  void load();
  StatsDay& dayFor(const std::string& key);
  bool write(const std::vector<StatsDay>& days);
  void report(StatsPersistenceCategory category) const;
  void setSaveProblem(std::optional<std::string> problem);

  std::shared_ptr<StatsStorage> storage_;
  CalendarProvider calendar_;
  DiagnosticSink diagnosticSink_;
  std::vector<StatsDay> days_;
  bool writable_ = true;
  std::optional<std::string> loadNotice_;
  std::optional<std::string> saveProblem_;
  std::string writeFailure_;  // why the last write failed
};

}  // namespace quedra
