// The live preview of a recording: the loaded engine's preview streamer over the running
// capture, whose text reaches `previewText` on the main thread. Each preview is a session
// of its own; text of an ended session, or arriving once this object is gone, is dropped.
//
// Thread-compatible: used on the main thread only; the preview's text arrives from its
// own thread and is posted to the main loop. Nothing here waits for the preview's
// engine: the main thread stays free for the level meter and the overlay.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Quedra/runtime/Observable.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class AudioRecording;
class LivePreview;
class TranscriptionEngine;
struct ControllerServices;

class DictationPreview {
 public:
  // What the preview reads and writes of its owner; every part must outlive this object.
  struct Context {
    const ControllerServices& services;
    // The engine of the loaded model; nullptr while none is loaded.
    const std::shared_ptr<TranscriptionEngine>& engine;
    // The overlay's preview line; empty while no preview runs.
    Observable<std::string>& previewText;
  };

  // `enabled` false makes `start` do nothing.
  DictationPreview(Context context, bool enabled);
  ~DictationPreview();
  DictationPreview(const DictationPreview&) = delete;
  DictationPreview& operator=(const DictationPreview&) = delete;

  // Starts a session over `recording` when enabled and the engine offers a preview.
  void start(const std::shared_ptr<AudioRecording>& recording);
  // Ends the session, if any, and clears the text. The ended preview is released on the
  // background, which waits for its engine.
  void end();
  bool isEnabled() const { return enabled_; }
  // Takes effect at the next start; the self-test switches it on for its controllers.
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  Context context_;
  bool enabled_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::unique_ptr<LivePreview> preview_;
  std::optional<platform::Uuid> session_;
};

}  // namespace quedra
