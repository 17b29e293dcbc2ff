#include "Quedra/controller/DictationPreview.hpp"

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/speech/LivePreview.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"

namespace quedra {

DictationPreview::DictationPreview(Context context, bool enabled) : context_(context), enabled_(enabled) {}

DictationPreview::~DictationPreview() = default;

void DictationPreview::start(const std::shared_ptr<AudioRecording>& recording) {
  const auto& engine = context_.engine;
  if (!enabled_ || !recording || !engine) return;
  std::shared_ptr<PreviewStreamer> streamer = engine->makePreview();
  if (!streamer) return;
  const platform::Uuid session = platform::Uuid::random();
  session_ = session;
  // The text arrives on the preview's thread; only the current session's reaches the
  // overlay, on the main thread.
  preview_ = std::make_unique<LivePreview>(
      std::move(streamer), recording,
      [loop = context_.services.mainLoop, alive = std::weak_ptr<bool>(lifetime_), this,
       session](const LivePreviewText& text) {
        loop->post([alive, this, session, shown = text.text()] {
          if (alive.lock() && session_ == session) context_.previewText.set(shown);
        });
      });
}

void DictationPreview::end() {
  if (auto preview = std::move(preview_)) {
    preview->end();
    // Releasing it waits for the engine to wind down (a window in the models, say):
    // never on the main thread, where it would stall the overlay.
    context_.services.background->run(
        [ended = std::shared_ptr<LivePreview>(std::move(preview))]() mutable { ended.reset(); });
  }
  session_.reset();
  context_.previewText.set("");
}

}  // namespace quedra
