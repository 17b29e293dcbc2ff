// Windows decoded ahead of a long-audio run (while the recording was still growing), found
// again by their exact input: the samples, the length they are padded to, the real frame
// count, the window's place on the stream and the language. A window still being decoded is
// waited for rather than decoded a second time; a window whose decoding failed gives that
// failure again, so an early failure fails the run as it would have without the memo.
// Closing drops every window.
//
// Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/core/Language.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

class WindowMemo {
 public:
  // One window's input, as the driver hands it to a decoder.
  struct Key {
    std::vector<float> samples;
    std::int64_t actualAudioFrames = 0;
    TdtWindowOptions window;
    std::optional<Language> language;
    // The length the samples are padded to: a repair window runs shorter than a chunk's.
    std::int64_t maxModelSamples = ASRConstants::maxModelSamples;
  };

  // Marks the window as being decoded by the caller, on `threads` operator threads (0:
  // unknown), who then calls fulfil, fail or abandon with the same key. False when the memo
  // knows the window already or is closed.
  bool claim(const Key& key, int threads = 0);
  void fulfil(const Key& key, std::vector<FrameToken> tokens);
  void fail(const Key& key, std::exception_ptr error);
  // Forgets a claimed window whose decoding was stopped: whoever waits for it decodes it.
  void abandon(const Key& key);

  // Refuses later claims; the windows being decoded stay, and `find` waits for them.
  void refuseClaims();
  // Refuses later claims and forgets every window still being decoded, as `abandon`
  // does (a later fulfil or fail of it changes nothing): from here on `find` never waits.
  void seal();

  // The tokens of the window with exactly this input, waiting while it is being decoded
  // (until `stop` is requested); rethrows the error its decoding ended with. None when
  // the memo does not hold the window (or `stop` ended the wait).
  std::optional<std::vector<FrameToken>> find(const Key& key, const std::stop_token& stop);

  // Whether the window with exactly this input is decoded (with tokens or an error), so
  // `find` answers it at once.
  bool holds(const Key& key) const;

  // Whether the window with exactly this input is claimed and not yet decoded.
  bool inProgress(const Key& key) const;
  // The operator threads of the windows being decoded, as their claims gave them.
  int threadsInProgress() const;

  // The tokens of the window with exactly this input when it is decoded with tokens; none
  // otherwise. Never waits, and counts for nothing in foundCount.
  std::optional<std::vector<FrameToken>> decoded(const Key& key) const;

  // Drops every window and refuses later claims; a wait in progress returns none.
  void close();
  // Windows decoded (with tokens or an error) and not dropped.
  std::size_t decodedCount() const;
  // Whether the memo holds no window at all, decoded or still being decoded: a run over
  // it would find nothing and wait for nothing.
  bool empty() const;
  // Windows `find` has answered from the memo.
  std::size_t foundCount() const;

 private:
  struct Entry {
    Key key;
    bool pending = true;
    int threads = 0;
    std::vector<FrameToken> tokens;
    std::exception_ptr error;
  };

  std::vector<Entry>::iterator locate(const Key& key) QUEDRA_REQUIRES(mutex_);
  std::vector<Entry>::const_iterator locate(const Key& key) const QUEDRA_REQUIRES(mutex_);

  mutable platform::Mutex mutex_;
  std::condition_variable_any settled_;
  std::vector<Entry> entries_ QUEDRA_GUARDED_BY(mutex_);
  bool closed_ QUEDRA_GUARDED_BY(mutex_) = false;
  bool sealed_ QUEDRA_GUARDED_BY(mutex_) = false;
  std::size_t found_ QUEDRA_GUARDED_BY(mutex_) = 0;
};

}  // namespace rivulet
