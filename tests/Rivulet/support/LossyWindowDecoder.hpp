// Loses the tokens of the given frame stretches in every chunk's window, as if no chunk
// decoded them, but not in the shorter windows of the seam-gap repair, which it counts
// with the thread limit each ran under and the most at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Rivulet/asr/ASRConstants.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/Rivulet/support/ForwardingWindowDecoder.hpp"

namespace rivulet::testing {

class LossyWindowDecoder final : public ForwardingWindowDecoder {
 public:
  using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;
  struct Repairs {
    std::mutex mutex;
    int count = 0;
    std::set<int> limits;
    int running = 0;
    int mostAtOnce = 0;
  };

  // `settings` replaces the wrapped decoder's; nullopt keeps them.
  LossyWindowDecoder(std::unique_ptr<WindowDecoder> inner, Stretches lost, std::shared_ptr<Repairs> repairs,
                     std::optional<LongAudioSettings> settings = std::nullopt)
      : ForwardingWindowDecoder(std::move(inner)),
        lost_(std::move(lost)),
        repairs_(std::move(repairs)),
        settings_(settings) {}

  LongAudioSettings longAudioSettings() const override {
    return settings_ ? *settings_ : ForwardingWindowDecoder::longAudioSettings();
  }
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override {
    return decoratedClone<LossyWindowDecoder>(lost_, repairs_, settings_);
  }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    const bool repair = context.maxModelSamples < ASRConstants::maxModelSamples;
    if (repair) {
      const std::lock_guard lock(repairs_->mutex);
      ++repairs_->count;
      repairs_->limits.insert(platform::ModelCallThreadLimit::current());
      repairs_->mostAtOnce = std::max(repairs_->mostAtOnce, ++repairs_->running);
    }
    auto tokens = inner().decodeWindow(std::move(samples), actualAudioFrames, window, context);
    if (repair) {
      const std::lock_guard lock(repairs_->mutex);
      --repairs_->running;
    } else if (tokens) {
      std::erase_if(*tokens, [&](const FrameToken& token) {
        return std::any_of(lost_.begin(), lost_.end(), [&](const auto& stretch) {
          return token.timestamp >= stretch.first && token.timestamp < stretch.second;
        });
      });
    }
    return tokens;
  }

 private:
  Stretches lost_;
  std::shared_ptr<Repairs> repairs_;
  std::optional<LongAudioSettings> settings_;
};

}  // namespace rivulet::testing
