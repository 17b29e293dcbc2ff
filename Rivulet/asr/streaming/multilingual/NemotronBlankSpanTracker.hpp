// The watch the blank-span rescue keeps over a stream: it walks the stream's 80 ms windows
// in order, opens a span at the first window whose RMS reaches the threshold (with up to
// three quiet windows before it as pre-roll), and closes it after two quiet windows. A
// closed span is worth a second look when at least two of its windows were energetic and
// it stayed within 15 s. Not thread-safe: its recognizer serializes the calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace rivulet {

class NemotronBlankSpanTracker {
 public:
  static constexpr std::int64_t kWindowSamples = 1280;

  struct Span {
    std::vector<float> audio;     // the pre-roll, then the span's windows
    std::int64_t startFrame = 0;  // the first energetic window
    std::int64_t lastSpeechFrame = 0;
    std::int64_t preRollFrames = 0;
  };

  explicit NemotronBlankSpanTracker(float rmsThreshold) : rmsThreshold_(rmsThreshold) {}

  // Walks the chunk's whole windows, numbered on from the last chunk's, and hands each span
  // they close that is worth a look to `closed`, in order, before walking on.
  void follow(std::span<const float> chunk, const std::function<void(Span)>& closed);
  // Closes an open span: the span when it is worth a look.
  std::optional<Span> close();
  // Back to the stream's start, nothing open.
  void reset();

 private:
  void open(std::int64_t frame);

  const float rmsThreshold_;
  std::int64_t frameCursor_ = 0;
  bool open_ = false;
  std::int64_t startFrame_ = 0;
  std::int64_t lastSpeechFrame_ = 0;
  std::int64_t speechWindows_ = 0;
  std::int64_t preRollFrames_ = 0;
  std::int64_t silentRun_ = 0;
  std::vector<float> audio_;
  bool overflowed_ = false;
  std::vector<float> preRollTail_;
};

}  // namespace rivulet
