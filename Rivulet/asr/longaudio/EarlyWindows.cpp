#include "Rivulet/asr/longaudio/EarlyWindows.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/core/CancellationError.hpp"

namespace rivulet {
namespace {

// The layout is looked at again once this much more audio has arrived: a window settles
// at most this late, and a long recording is not copied on every buffer.
constexpr std::int64_t kLayoutStep = 16000;
// Below normal priority: under contention the live preview's calls run first.
constexpr int kNiceness = 10;

void lowerThisThreadsPriority() {
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  // Best effort: a refusal leaves the thread at normal priority.
  (void)setpriority(PRIO_PROCESS, thread, std::min(current + kNiceness, 19));
}

}  // namespace

EarlyWindows::EarlyWindows(std::unique_ptr<WindowDecoder> decoder, ChunkingOptions options,
                           std::optional<Language> language)
    : decoder_(std::move(decoder)), options_(options), language_(language) {
  worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

EarlyWindows::~EarlyWindows() {
  worker_.request_stop();
  changed_.notify_all();
  worker_.join();
}

void EarlyWindows::append(std::span<const float> samples) {
  {
    platform::MutexLock lock(mutex_);
    if (finished_) return;
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    if (static_cast<std::int64_t>(samples_.size()) < examined_ + kLayoutStep) return;
  }
  changed_.notify_all();
}

void EarlyWindows::finish() {
  {
    platform::MutexLock lock(mutex_);
    finished_ = true;
  }
  memo_->seal();
  worker_.request_stop();
  changed_.notify_all();
}

void EarlyWindows::cancel() {
  memo_->close();
  finish();
}

void EarlyWindows::waitUntilIdle() {
  platform::MutexLock lock(mutex_);
  changed_.wait(mutex_, [this]() QUEDRA_REQUIRES(mutex_) {
    return finished_ || (!working_ && static_cast<std::int64_t>(samples_.size()) < examined_ + kLayoutStep);
  });
}

void EarlyWindows::run(const std::stop_token& stop) {
  lowerThisThreadsPriority();
  while (true) {
    std::vector<float> audio;
    {
      platform::MutexLock lock(mutex_);
      working_ = false;
      changed_.notify_all();
      changed_.wait(mutex_, stop, [this]() QUEDRA_REQUIRES(mutex_) {
        return finished_ || static_cast<std::int64_t>(samples_.size()) >= examined_ + kLayoutStep;
      });
      if (stop.stop_requested() || finished_) return;
      working_ = true;
      audio = samples_;
      examined_ = static_cast<std::int64_t>(audio.size());
    }
    decodeSettledWindows(std::move(audio), stop);
  }
}

void EarlyWindows::decodeSettledWindows(std::vector<float> audio, const std::stop_token& stop) {
  const auto total = static_cast<std::int64_t>(audio.size());
  const ArrayAudioSampleSource source(std::move(audio));
  const ChunkProcessor processor(source, total, AppLogger("EarlyWindows"), options_.overlapSeconds,
                                 options_.melContextSamples, options_.noMelWarmupPrefixFrames);
  const WindowDecodingContext context{ASRConstants::maxModelSamples, language_, stop};
  for (const ChunkWindowPlan& plan :
       processor.settledWindowPlans(decoder_->facts(), decoder_->longAudioSettings())) {
    {
      platform::MutexLock lock(mutex_);
      if (finished_ || stop.stop_requested()) return;
    }
    const std::pair<std::int64_t, std::int64_t> reads{plan.readStart, plan.readEnd};
    if (std::find(tried_.begin(), tried_.end(), reads) != tried_.end()) continue;
    tried_.push_back(reads);
    WindowMemo::Key key{detail::readSamples(source, plan.readStart, plan.readEnd - plan.readStart),
                        plan.actualAudioFrames, plan.window, language_};
    if (key.samples.empty() || !memo_->claim(key)) continue;
    try {
      memo_->fulfil(key, detail::decodeWindowOrThrow(*decoder_, key.samples, plan.actualAudioFrames,
                                                     plan.window, context));
    } catch (const CancellationError&) {
      memo_->abandon(key);
    } catch (...) {
      // Kept, not retried: the run over the finished recording fails on it as it would
      // have failed decoding the window itself.
      memo_->fail(key, std::current_exception());
    }
  }
}

}  // namespace rivulet
