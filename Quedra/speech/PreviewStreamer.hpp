// A live-preview engine: fed the converted audio of one recording, it reports the words
// recognized so far. Implementations are thread-safe.
#pragma once

#include <functional>
#include <span>

#include "Quedra/speech/LivePreviewText.hpp"

namespace quedra {

class PreviewStreamer {
 public:
  // Called with every new preview text, from any thread.
  using TextHandler = std::function<void(const LivePreviewText&)>;

  virtual ~PreviewStreamer() = default;
  // Begins previewing; once per streamer.
  virtual void start(TextHandler onText) = 0;
  // Hands one block of 16 kHz mono samples to the engine; never blocks.
  virtual void append(std::span<const float> samples) = 0;
  // Stops previewing: no text follows once the engine's work has wound down.
  virtual void cancel() = 0;
};

}  // namespace quedra
