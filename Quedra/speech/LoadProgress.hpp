// What a family's load shows while it works, one phase at a time as it is: downloading with
// the size fetched and the time left, converting with the conversion's own progress, and
// loading. Each phase reports its own fraction, so the bar starts again when the phase
// changes. A text changes at most once per whole percent of a phase, so a caller that writes
// every text (the command-line modes) writes about a hundred lines a phase; once loading has
// begun, later download or conversion reports change nothing.
//
// Thread-safe: the packages report from their own threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Quedra/speech/ModelFamily.hpp"
#include "platform/core/Mutex.hpp"

namespace quedra {

class LoadProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `subject` is what the texts name ("Parakeet", "model"); `onFraction` may be empty.
  LoadProgress(std::string subject, ModelFamily::ProgressText progress,
               ModelFamily::ProgressFraction onFraction, Clock clock = &std::chrono::steady_clock::now);

  // `fraction` of the download done. With the sizes (a total of 1 MB or more): "Downloading
  // <subject>… 845 MB of 2.5 GB", else the whole percent ("Downloading <subject>… 45%"); then,
  // once the rate is known, " · about 3 min left" or " · less than a minute left".
  void downloading(double fraction, std::int64_t bytesDone = 0, std::int64_t bytesTotal = 0);
  // "Converting <subject>… 40%".
  void converting(double fraction);
  // "Checking <subject> model files…", unless loading has begun.
  void checking();
  // "Loading <subject>…" and the fraction 1.0.
  void loading();
  // Any other text, sent when it differs from the last one; no fraction.
  void status(const std::string& text);

  // "845 MB" below 1 GB, "2.5 GB" from there (powers of ten, as download sizes are given).
  static std::string size(std::int64_t bytes);
  // "less than a minute left", "about 3 min left".
  static std::string timeLeft(std::chrono::seconds left);

 private:
  enum class Phase { none, downloading, converting, loading };

  // Sends `text` and `fraction` unless the phase's whole percent is the one last sent.
  void step(Phase phase, double fraction, const std::function<std::string(int percent)>& text);
  void send(const std::string& text, std::optional<double> fraction) QUEDRA_REQUIRES(mutex_);
  std::optional<std::chrono::seconds> remaining(double fraction) QUEDRA_REQUIRES(mutex_);

  const std::string subject_;
  const ModelFamily::ProgressText progress_;
  const ModelFamily::ProgressFraction onFraction_;
  const Clock clock_;

  platform::Mutex mutex_;
  Phase phase_ QUEDRA_GUARDED_BY(mutex_) = Phase::none;
  int percent_ QUEDRA_GUARDED_BY(mutex_) = -1;
  std::string text_ QUEDRA_GUARDED_BY(mutex_);
  // Where the rate is measured from: the first report of the phase with some progress, again
  // whenever the fraction goes back (the next file of a download).
  std::optional<std::pair<double, std::chrono::steady_clock::time_point>> since_ QUEDRA_GUARDED_BY(mutex_);
  double last_ QUEDRA_GUARDED_BY(mutex_) = 0;
};

}  // namespace quedra
