/*
 * Turns raw progress reports into status lines and bar fractions. Download and conversion reports
 * pass through `step`, which drops repeats of a whole percent and restarts the rate measurement
 * when the phase changes; the other reports go straight to `send`. Once `loading` has run, the
 * phase never changes again. Both handlers run with the mutex held, which keeps their calls in
 * order, so a handler that calls back into the object would take the lock a second time.
 */
#include "Quedra/speech/LoadProgress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quedra {
namespace {

using std::chrono::seconds;

constexpr std::int64_t kMegabyte = 1'000'000;
constexpr std::int64_t kGigabyte = 1'000'000'000;
// A rate measured over less than this, or over less than a percent, says little.
constexpr auto kRateWindow = std::chrono::seconds(2);
constexpr double kRateProgress = 0.01;

// The whole percent of a fraction, truncated (0.999 is 99).
int wholePercent(double fraction) { return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100); }

}  // namespace

LoadProgress::LoadProgress(std::string subject, ModelFamily::ProgressText progress,
                           ModelFamily::ProgressFraction onFraction, Clock clock)
    : subject_(std::move(subject)),
      progress_(std::move(progress)),
      onFraction_(std::move(onFraction)),
      clock_(std::move(clock)) {}

// Megabytes are cut, not rounded, and a negative count reads as 0: 845,900,000 gives "845 MB",
// 2,480,000,000 gives "2.5 GB".
std::string LoadProgress::size(std::int64_t bytes) {
  if (bytes < kGigabyte) return std::to_string(std::max<std::int64_t>(bytes, 0) / kMegabyte) + " MB";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(kGigabyte));
  return text;
}

// Rounds to the nearest minute, halves upwards: 89 s is "about 1 min left", 90 s is "about 2 min
// left".
std::string LoadProgress::timeLeft(seconds left) {
  if (left < std::chrono::minutes(1)) return "less than a minute left";
  const long minutes = std::lround(static_cast<double>(left.count()) / 60.0);
  return "about " + std::to_string(minutes) + " min left";
}

void LoadProgress::downloading(double fraction, std::int64_t bytesDone, std::int64_t bytesTotal) {
  const bool sized = bytesTotal >= kMegabyte;
  // The lambda runs inside this call, so capturing locals by reference is sound. The byte counts
  // too are renewed only when the whole percent moves.
  step(Phase::downloading, fraction, [&](int percent) {
    std::string text = "Downloading " + subject_ + "\u2026 ";
    text += sized ? size(bytesDone) + " of " + size(bytesTotal) : std::to_string(percent) + "%";
    return text;
  });
}

void LoadProgress::converting(double fraction) {
  step(Phase::converting, fraction,
       [&](int percent) { return "Converting " + subject_ + "\u2026 " + std::to_string(percent) + "%"; });
}

void LoadProgress::checking() {
  platform::MutexLock lock(mutex_);
  // Leaves phase and percent alone, so a following download report with an unchanged percent is
  // still dropped and this text stays until the next percent.
  if (phase_ != Phase::loading) send("Checking " + subject_ + " model files\u2026", std::nullopt);
}

void LoadProgress::loading() {
  platform::MutexLock lock(mutex_);
  if (phase_ == Phase::loading) return;
  phase_ = Phase::loading;
  send("Loading " + subject_ + "\u2026", 1.0);
}

void LoadProgress::status(const std::string& text) {
  platform::MutexLock lock(mutex_);
  send(text, std::nullopt);
}

void LoadProgress::step(Phase phase, double fraction, const std::function<std::string(int)>& text) {
  platform::MutexLock lock(mutex_);
  // The packages check their files again for each stage they load: that is no download.
  if (phase_ == Phase::loading) return;
  const int percent = wholePercent(fraction);
  if (phase != phase_) {
    phase_ = phase;
    // The old phase's starting point would distort the new phase's rate.
    since_.reset();
  } else if (percent == percent_) {
    return;
  }
  percent_ = percent;
  // `last_` outlives a phase change: after a download ending at 1.0, a conversion report of 0.0
  // counts as going back and starts the measurement at once.
  if (fraction < last_ || (!since_ && fraction > 0)) since_.emplace(fraction, clock_());
  last_ = fraction;
  std::string line = text(percent);
  if (phase == Phase::downloading)
    if (const auto left = remaining(fraction)) line += " \u00B7 " + timeLeft(*left);
  send(line, std::clamp(fraction, 0.0, 1.0));
}

// Extrapolates linearly from the starting point. From 0.10 to 0.30 in 20 s is 100 s for the whole,
// so the remaining 0.70 takes 70 s, shown as "about 1 min left".
std::optional<seconds> LoadProgress::remaining(double fraction) {
  if (!since_) return std::nullopt;
  const auto elapsed = clock_() - since_->second;
  const double progressed = fraction - since_->first;
  if (elapsed < kRateWindow || progressed < kRateProgress) return std::nullopt;
  const double perUnit = std::chrono::duration<double>(elapsed).count() / progressed;
  return seconds(std::lround(perUnit * (1.0 - std::min(fraction, 1.0))));
}

void LoadProgress::send(const std::string& text, std::optional<double> fraction) {
  // Only the text is filtered for repeats; a fraction is passed on even when the line stays the
  // same.
  if (text != text_) {
    text_ = text;
    if (progress_) progress_(text);
  }
  if (fraction && onFraction_) onFraction_(*fraction);
}

}  // namespace quedra
