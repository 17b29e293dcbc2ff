#include "Rivulet/asr/longaudio/EarlyWindows.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowParallelism.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"
#include "Rivulet/asr/longaudio/detail/WorkerThreads.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "platform/core/ProcessThreads.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// The layout is looked at again once this much more audio has arrived, or once the audio
// passes the end of the window that reaches it, whichever comes first: a window settles
// at most this late, and a long recording is not copied on every buffer.
constexpr std::int64_t kLayoutStep = 16000;
// Below normal priority: under contention the live preview's calls run first (with
// about two and a half times the share). Not far below: ten steps left the windows of a
// recording on a machine busy with other work almost no processor time, so they all
// waited for the end.
constexpr int kNiceness = 4;

// The calling thread's niceness; 0 when it cannot be read.
int thisThreadsNiceness() { return platform::threadNiceness().value_or(0); }

// The niceness the early threads run at: a fixed step below the threads of normal
// priority, however low the thread that starts one already runs (a worker started by a
// lowered thread inherits its niceness).
int loweredNiceness(int normal) { return std::min(normal + kNiceness, 19); }

// Lowers the calling thread's priority once; the model runtime's operator threads that
// the thread starts later inherit it.
void lowerThisThreadsPriority(int normal) {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  // Best effort: a refusal leaves the thread at normal priority.
  const int target = loweredNiceness(normal);
  if (thisThreadsNiceness() != target) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), target);
}

// Sets every thread of the process at `lowered` (the early workers and the operator threads
// they started) to `target` with `raise`. False when any refuses (raising a priority takes
// a privilege, or the desktop's grant); a thread that ended meanwhile does not count.
bool raiseLoweredThreads(int lowered, int target, const platform::RaisedPriority::Raise& raise) {
  return lowered <= target || platform::moveThreadsAt(lowered, target, raise);
}

// Reads the calling thread's processor time, from any thread while it runs.
detail::WindowPace::ProcessorClock thisThreadsProcessorClock() {
  clockid_t clock = 0;
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return {};
  return [clock]() -> std::optional<detail::WindowPace::Duration> {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return std::nullopt;
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
}

std::string seconds(std::int64_t samples) {
  return fixedDecimals(static_cast<double>(samples) / ASRConstants::sampleRate, 1);
}

// The memo's key of a chunk window of `source`: its input as the driver hands it over.
WindowMemo::Key memoKey(const AudioSampleSource& source, const ChunkWindowPlan& plan,
                        const std::optional<Language>& language) {
  return {detail::readSamples(source, plan.readStart, plan.readEnd - plan.readStart), plan.actualAudioFrames,
          plan.window, language, ASRConstants::maxModelSamples};
}

}  // namespace

// One settled window, its input as the driver will hand it over.
struct EarlyWindows::Pending {
  ChunkWindowPlan plan;
  WindowMemo::Key key;
};

// The threads windows are decoded on, one per decoder, kept from one batch to the next (a
// thread's first model call costs more than the later ones).
class EarlyWindows::Workers {
 public:
  Workers(std::size_t count, const std::stop_token& stop) : threads(count, stop) {}
  detail::WorkerThreads<std::size_t> threads;
};

EarlyWindows::EarlyWindows(std::unique_ptr<WindowDecoder> decoder, ChunkingOptions options,
                           std::optional<Language> language, std::function<bool()> raisePriority)
    : decoder_(std::move(decoder)),
      options_(options),
      language_(language),
      normalNiceness_(thisThreadsNiceness()),
      raisePriority_(raisePriority
                         ? std::move(raisePriority)
                         : raisingTo(normalNiceness_, platform::RaisedPriority::raiseBySetpriority)),
      runThreads_(decoder_->longAudioSettings().threadsPerCall) {
  {
    platform::MutexLock lock(mutex_);
    nextLayout_ = kLayoutStep;
  }
  worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

std::function<bool()> EarlyWindows::raisingTo(int niceness, platform::RaisedPriority::Raise raiseThread) {
  return [lowered = loweredNiceness(thisThreadsNiceness()), niceness, raise = std::move(raiseThread)] {
    return raiseLoweredThreads(lowered, niceness, raise);
  };
}

EarlyWindows::~EarlyWindows() {
  worker_.request_stop();
  changed_.notify_all();
  worker_.join();
}

void EarlyWindows::append(std::span<const float> samples) {
  // The run after the release sizes its threads from the machine's last second of use; a
  // reading left stale by a recording without model calls falls back to the run queue,
  // which also counts processes on cores this one may not use.
  platform::freeCores();
  {
    platform::MutexLock lock(mutex_);
    if (finished_) return;
    samples_.insert(samples_.end(), samples.begin(), samples.end());
    // The window in progress has not ended and the next one is complete already.
    if (working_ && nextSettles_ > 0 && static_cast<std::int64_t>(samples_.size()) >= nextSettles_) catchUp();
    if (static_cast<std::int64_t>(samples_.size()) < nextLayout_) return;
  }
  changed_.notify_all();
}

void EarlyWindows::finish() { end(true); }

void EarlyWindows::cancel() {
  memo_->close();
  end(false);
}

void EarlyWindows::end(bool keepWorkInProgress) {
  bool kept = false;
  {
    platform::MutexLock lock(mutex_);
    if (!finished_) {
      finished_ = true;
      // The run over the finished recording needs the windows in progress now: they run on
      // at its priority, or, where that is refused or they have too much left
      // (WindowPace), stop and are left to the run. No early thread lowers itself from here
      // on (lowerThisThread).
      kept = keepWorkInProgress && working_ && pace_.worthWaitingFor(runThreads_) &&
             (raised_ || raisePriority_());
      AppLogger("EarlyWindows")
          .debug("recording ended at " + seconds(static_cast<std::int64_t>(samples_.size())) + " s; " +
                 std::to_string(memo_->decodedCount()) + " windows decoded early" +
                 (!working_ ? ""
                  : kept    ? ", the ones in progress finish at the run's priority"
                            : ", the ones in progress are left to the run"));
    }
    finished_ = true;
    // Before any later claim: a window claimed from here on is never waited for. The run's
    // calls leave the cores of the windows kept to them.
    if (kept) {
      memo_->refuseClaims();
      for (auto& [ticket, window] : running_)
        window.held = std::make_unique<platform::CoreHeldBeside>(window.thread);
    } else {
      memo_->seal();
    }
  }
  if (!kept) worker_.request_stop();
  changed_.notify_all();
}

void EarlyWindows::lowerThisThread() {
  platform::MutexLock lock(mutex_);
  if (!finished_ && !raised_) lowerThisThreadsPriority(normalNiceness_);
}

void EarlyWindows::catchUp() {
  if (behind_ || finished_) return;
  // Once only: lowering the threads again would take every thread at normal priority with
  // them, and a recording that got ahead on a busy machine gets ahead again.
  behind_ = true;
  raised_ = raisePriority_();
  AppLogger("EarlyWindows")
      .debug("the early work fell behind at " + seconds(static_cast<std::int64_t>(samples_.size())) + " s; " +
             (raised_ ? "it runs at the run's priority from now on" : "its priority could not be raised"));
}

void EarlyWindows::waitUntilIdle() {
  platform::MutexLock lock(mutex_);
  changed_.wait(mutex_, [this]() QUEDRA_REQUIRES(mutex_) {
    return finished_ || (!working_ && static_cast<std::int64_t>(samples_.size()) < nextLayout_);
  });
}

std::uint64_t EarlyWindows::paceStarted(int threads) {
  platform::MutexLock lock(mutex_);
  return pace_.started(threads);
}

void EarlyWindows::paceRunning(std::uint64_t ticket) {
  detail::WindowPace::ProcessorClock clock = thisThreadsProcessorClock();
  platform::MutexLock lock(mutex_);
  pace_.running(ticket, std::move(clock));
  running_[ticket].thread = gettid();
}

void EarlyWindows::paceEnded(std::uint64_t ticket, bool decoded) {
  platform::MutexLock lock(mutex_);
  running_.erase(ticket);
  if (decoded)
    pace_.decoded(ticket);
  else
    pace_.dropped(ticket);
}

bool EarlyWindows::stopped(const std::stop_token& stop) {
  platform::MutexLock lock(mutex_);
  return finished_ || stop.stop_requested();
}

void EarlyWindows::run(const std::stop_token& stop) {
  lowerThisThread();
  const auto most =
      static_cast<std::size_t>(std::max<std::int64_t>(decoder_->longAudioSettings().chunkConcurrency, 1));
  Workers workers(most, stop);
  while (true) {
    std::vector<float> audio;
    {
      platform::MutexLock lock(mutex_);
      working_ = false;
      changed_.notify_all();
      changed_.wait(mutex_, stop, [this]() QUEDRA_REQUIRES(mutex_) {
        return finished_ || static_cast<std::int64_t>(samples_.size()) >= nextLayout_;
      });
      if (stop.stop_requested() || finished_) return;
      working_ = true;
      nextSettles_ = 0;
      audio = samples_;
      examined_ = static_cast<std::int64_t>(audio.size());
      nextLayout_ = examined_ + kLayoutStep;
    }
    std::vector<Pending> windows = settledWindows(audio);
    if (windows.empty()) continue;
    decodeWindows(std::move(windows), workers, stop);
    repairEarly(std::move(audio), workers, stop);
  }
}

std::vector<EarlyWindows::Pending> EarlyWindows::settledWindows(const std::vector<float>& audio) {
  const auto total = static_cast<std::int64_t>(audio.size());
  const ArrayAudioSampleSource source(audio);
  const ChunkProcessor processor(source, total, AppLogger("EarlyWindows"), options_.overlapSeconds,
                                 options_.melContextSamples, options_.noMelWarmupPrefixFrames);
  const WindowDecoderFacts facts = decoder_->facts();
  std::vector<Pending> windows;
  for (const ChunkWindowPlan& plan : processor.settledWindowPlans(facts, decoder_->longAudioSettings())) {
    const bool handedOver =
        std::any_of(settled_.begin(), settled_.end(), [&](const ChunkWindowPlan& earlier) {
          return earlier.readStart == plan.readStart && earlier.readEnd == plan.readEnd;
        });
    if (handedOver) continue;
    settled_.push_back(plan);
    WindowMemo::Key key = memoKey(source, plan, language_);
    if (key.samples.empty()) continue;
    windows.push_back({plan, std::move(key)});
  }
  // The window that reaches the end settles as soon as the audio passes its end: the
  // layout is looked at again then rather than up to a step later.
  const auto end = processor.reachingWindowEnd(facts, decoder_->longAudioSettings());
  platform::MutexLock lock(mutex_);
  if (end && *end >= total) nextLayout_ = std::min(nextLayout_, *end + 1);
  nextSettles_ = end ? *end + 1 : 0;
  // More than one window waits: the recording got ahead of the decoding.
  if (windows.size() > 1) catchUp();
  return windows;
}

void EarlyWindows::decodeWindows(std::vector<Pending> windows, Workers& workers,
                                 const std::stop_token& stop) {
  const LongAudioSettings settings = decoder_->longAudioSettings();
  // The driver's rule on the cores free now: one window at a time on the call's threads
  // while the recording is followed closely, several side by side when it got ahead.
  const WindowParallelism parallelism =
      WindowParallelism::choose(static_cast<std::int64_t>(windows.size()), settings.chunkConcurrency,
                                settings.threadsPerCall, WindowParallelism::freeCores(settings.freeCores));
  std::vector<WindowDecoder*> decoders{decoder_.get()};
  for (std::int64_t i = 1; i < parallelism.windowsAtOnce; ++i) {
    if (static_cast<std::size_t>(i) > clones_.size()) {
      std::unique_ptr<WindowDecoder> clone = decoder_->makeWorkerClone();
      if (!clone) break;
      clones_.push_back(std::move(clone));
    }
    decoders.push_back(clones_[static_cast<std::size_t>(i - 1)].get());
  }
  const std::size_t atOnce = decoders.size();

  std::deque<std::size_t> free;
  for (std::size_t i = 0; i < decoders.size(); ++i) free.push_back(i);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    Pending& pending = windows[i];
    const auto ordinal = static_cast<std::int64_t>(i);
    if (parallelism.waitsForTheOthers(ordinal)) {
      while (workers.threads.pending() > 0) free.push_back(workers.threads.next());
    }
    const int threadsEach = parallelism.threadsFor(ordinal);
    while (free.empty()) free.push_back(workers.threads.next());
    if (stopped(stop) || !memo_->claim(pending.key, threadsEach)) continue;
    const std::uint64_t ticket = paceStarted(threadsEach);
    const std::size_t index = free.front();
    free.pop_front();
    WindowDecoder* decoder = decoders[index];
    const std::int64_t recorded = [&] {
      platform::MutexLock lock(mutex_);
      return static_cast<std::int64_t>(samples_.size());
    }();
    try {
      workers.threads.run(index, [this, decoder, index, threadsEach, atOnce, recorded, ticket,
                                  pending = std::move(pending)](std::stop_token taskStop) {
        lowerThisThread();
        paceRunning(ticket);
        const platform::ModelCallThreadLimit limit(threadsEach);
        const WindowDecodingContext context{ASRConstants::maxModelSamples, language_, std::move(taskStop)};
        const auto began = std::chrono::steady_clock::now();
        try {
          memo_->fulfil(pending.key, detail::decodeWindowOrThrow(*decoder, pending.key.samples,
                                                                 pending.plan.actualAudioFrames,
                                                                 pending.plan.window, context));
          paceEnded(ticket, true);
          const auto took =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
          AppLogger("EarlyWindows")
              .debug("window " + seconds(pending.plan.readStart) + "-" + seconds(pending.plan.readEnd) +
                     " s decoded in " + std::to_string(took.count()) + " ms, started at " +
                     seconds(recorded) + " s recorded, " + std::to_string(atOnce) + " at once on " +
                     std::to_string(threadsEach) + " threads each");
        } catch (const CancellationError&) {
          paceEnded(ticket, false);
          memo_->abandon(pending.key);
        } catch (...) {
          paceEnded(ticket, false);
          // Kept, not retried: the run over the finished recording fails on it as it would
          // have failed decoding the window itself.
          memo_->fail(pending.key, std::current_exception());
        }
        return index;
      });
    } catch (const std::system_error&) {
      // No thread for it: the run over the finished recording decodes it.
      paceEnded(ticket, false);
      memo_->abandon(pending.key);
      free.push_back(index);
    }
  }
  while (workers.threads.pending() > 0) workers.threads.next();
}

}  // namespace rivulet

namespace rivulet {

void EarlyWindows::repairEarly(std::vector<float> audio, Workers& workers, const std::stop_token& stop) {
  const LongAudioSettings settings = decoder_->longAudioSettings();
  if (!settings.seamGapRepair || settled_.size() < 2 || stopped(stop)) return;
  const auto total = static_cast<std::int64_t>(audio.size());
  const ArrayAudioSampleSource source(std::move(audio));
  const ChunkProcessor processor(source, total, AppLogger("EarlyWindows"), options_.overlapSeconds,
                                 options_.melContextSamples, options_.noMelWarmupPrefixFrames);
  std::vector<std::vector<FrameToken>> lists;
  for (const ChunkWindowPlan& plan : settled_) {
    const WindowMemo::Key key = memoKey(source, plan, language_);
    if (key.samples.empty()) {
      lists.emplace_back();  // as the driver files a window with nothing to read
      continue;
    }
    // A window that failed or was left undecoded: the stream is not known here.
    std::optional<std::vector<FrameToken>> tokens = memo_->decoded(key);
    if (!tokens) return;
    lists.push_back(std::move(*tokens));
  }
  const std::shared_ptr<const Vocabulary> vocabulary = decoder_->vocabulary();
  std::vector<FrameToken> tokens = processor.stitchWindows(std::move(lists), vocabulary);
  // The next window's merge may still change the stream from about an overlap before the
  // last window's end; gaps past that are left to the run.
  const auto overlap = static_cast<std::int64_t>(options_.overlapSeconds * ASRConstants::sampleRate);
  const std::int64_t finalUpTo =
      (settled_.back().chunkEnd - 2 * overlap) / ASRConstants::samplesPerEncoderFrame;
  std::erase_if(tokens, [&](const FrameToken& token) { return token.timestamp >= finalUpTo; });
  if (tokens.size() < 2) return;

  const int threads = WindowParallelism::choose(1, settings.chunkConcurrency, settings.threadsPerCall,
                                                WindowParallelism::freeCores(settings.freeCores))
                          .threadsEach;
  try {
    workers.threads.run(0, [&, threads](std::stop_token taskStop) -> std::size_t {
      lowerThisThread();
      const platform::ModelCallThreadLimit limit(threads);
      MemoWindowDecoder filling(*decoder_, memo_, MemoWindowDecoder::Filling::fillsMemo);
      const WindowDecodingContext context{ASRConstants::maxModelSamples, language_, std::move(taskStop)};
      processor.repairSeamGaps(tokens, filling, context, settings, vocabulary);
      return 0;
    });
    workers.threads.next();
  } catch (const std::system_error&) {
    // No thread for it: the run repairs the gaps itself.
  } catch (const CancellationError&) {
  } catch (const std::exception& error) {
    // Filed in the memo: the run meets the same error where it decodes the same window.
    AppLogger("EarlyWindows").debug(std::string("early seam-gap repair ended: ") + error.what());
  }
}

}  // namespace rivulet
