// The long-audio windows of a recording decoded while it is still being recorded. Fed the
// samples as they arrive, it lays the audio so far out as the driver does
// (ChunkProcessor::settledWindowPlans) and decodes every window whose audio is complete and
// that stays the same however the recording goes on, into a memo. The run over the finished
// recording looks its windows up there (MemoWindowDecoder) and decodes only the windows
// that reach the end: its transcript is the one it gives without the memo.
//
// On threads of its own that run below normal priority, so a live preview running beside
// it keeps its pace. One window at a time while it keeps up with the recording; when
// several windows wait (the recording got ahead of the decoding), as many side by side as
// the driver's window rule (WindowParallelism) finds fastest on the cores left free, and
// from then on at the priority of the run that will wait for them (`raisePriority`): on a
// busy machine a lowered window took longer than the recording gave it, and every window
// left behind is one more the user waits for after the release. Nothing after the end
// waits for those threads.
//
// After each batch of windows the seam-gap repair runs over the stream they make so far,
// up to a little before the last window's seam, and the windows it decodes go into the
// memo too, keyed by their exact input: the run's repair over the finished recording
// finds those whose gaps came out the same and decodes only the others.
//
// Thread-safe. The destructor stops the window in progress and waits for the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "Rivulet/asr/longaudio/ChunkLayout.hpp"
#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowMemo.hpp"
#include "Rivulet/asr/longaudio/detail/WindowPace.hpp"
#include "Rivulet/core/Language.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/RaisedPriority.hpp"

namespace rivulet {

class EarlyWindows {
 public:
  // Decodes with `decoder` (not null; one with the models the finished run will use) and
  // lays windows out with `options` and `language`, as that run will. `raisePriority`
  // gives the early threads the priority of the run that waits for them (at the end, or once
  // they fell behind the recording) and says whether it could (empty: `raisingTo` the
  // constructing thread's niceness with setpriority).
  EarlyWindows(std::unique_ptr<WindowDecoder> decoder, ChunkingOptions options,
               std::optional<Language> language = std::nullopt, std::function<bool()> raisePriority = {});
  ~EarlyWindows();
  EarlyWindows(const EarlyWindows&) = delete;
  EarlyWindows& operator=(const EarlyWindows&) = delete;

  // The next samples of the recording (16 kHz mono). Never waits for a decoding.
  void append(std::span<const float> samples);
  // The recording has ended: no window starts. The ones in progress (their audio is
  // complete) finish at the priority of the run over the finished recording, which waits for
  // them on its other cores; where their priority cannot be raised, or where they have more
  // left than the run would take to decode them too (WindowPace), they are stopped and left
  // to the run.
  void finish();
  // The recording was discarded: stops the window in progress and drops every window.
  void cancel();

  // A `raisePriority` for a run at `niceness`: sets every thread of the process at the early
  // threads' lowered niceness (one step below the calling thread's) to `niceness` with
  // `raiseThread`; false when any of them is refused.
  static std::function<bool()> raisingTo(int niceness, platform::RaisedPriority::Raise raiseThread);

  // Where the decoded windows go; shared with the run over the finished recording.
  const std::shared_ptr<WindowMemo>& memo() const { return memo_; }
  // Returns once every settled window of the audio appended so far has been decoded (or
  // once finished or cancelled).
  void waitUntilIdle();

 private:
  struct Pending;
  class Workers;

  void run(const std::stop_token& stop);
  void end(bool keepWorkInProgress);
  // Lowers the calling thread's priority, unless the recording has ended or the early
  // work fell behind it.
  void lowerThisThread();
  // A window settled while others still wait or decode: the early threads take the run's
  // priority for the rest of the recording, where they may.
  void catchUp() QUEDRA_REQUIRES(mutex_);
  // The settled windows of `audio` not yet handed to the memo, in order.
  std::vector<Pending> settledWindows(const std::vector<float>& audio);
  void decodeWindows(std::vector<Pending> windows, Workers& workers, const std::stop_token& stop);
  // The seam-gap repair over the windows decoded so far, into the memo, on worker 0.
  void repairEarly(std::vector<float> audio, Workers& workers, const std::stop_token& stop);
  bool stopped(const std::stop_token& stop);
  // A window is handed to a thread to decode on `threads` operator threads; its ticket for
  // paceRunning (on that thread, as it begins) and paceEnded.
  std::uint64_t paceStarted(int threads);
  void paceRunning(std::uint64_t ticket);
  void paceEnded(std::uint64_t ticket, bool decoded);

  std::unique_ptr<WindowDecoder> decoder_;
  const ChunkingOptions options_;
  const std::optional<Language> language_;
  const std::shared_ptr<WindowMemo> memo_ = std::make_shared<WindowMemo>();
  const int normalNiceness_;  // the constructing thread's
  const std::function<bool()> raisePriority_;
  const int runThreads_;  // the operator threads of the run's calls

  platform::Mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<float> samples_ QUEDRA_GUARDED_BY(mutex_);
  std::int64_t examined_ QUEDRA_GUARDED_BY(mutex_) = 0;    // samples the last layout saw
  std::int64_t nextLayout_ QUEDRA_GUARDED_BY(mutex_) = 0;  // samples that call for the next one
  bool working_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool finished_ QUEDRA_GUARDED_BY(mutex_) = false;
  // The audio at which one more window settles (the end of the window that reached the end
  // of the last layout; 0 while a layout is being made), whether the early work fell behind
  // and whether its threads run at the run's priority since.
  std::int64_t nextSettles_ QUEDRA_GUARDED_BY(mutex_) = 0;
  bool behind_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool raised_ QUEDRA_GUARDED_BY(mutex_) = false;
  detail::WindowPace pace_ QUEDRA_GUARDED_BY(mutex_);
  // The thread of each window in progress, by ticket, and its core once kept after the end.
  struct Running {
    pid_t thread = 0;
    std::unique_ptr<platform::CoreHeldBeside> held;
  };
  std::map<std::uint64_t, Running> running_ QUEDRA_GUARDED_BY(mutex_);

  // Every window already handed to the memo, in order, and the decoders that decode side by
  // side with decoder_ (clones of it, made when first needed); the worker thread's only.
  std::vector<ChunkWindowPlan> settled_;
  std::vector<std::unique_ptr<WindowDecoder>> clones_;
  std::jthread worker_;  // last: it uses everything above
};

}  // namespace rivulet
