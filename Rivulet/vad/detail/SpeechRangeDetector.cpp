#include "Rivulet/vad/detail/SpeechRangeDetector.hpp"

#include <algorithm>
#include <optional>

namespace rivulet::detail {
namespace {

constexpr std::int64_t kWindow = 4096;

// A silence inside a speech where an over-long speech may be split.
struct CandidateSilence {
  std::int64_t start = 0;
  std::int64_t duration = 0;
  float minProbability = 0.0f;  // lowest probability among its silent windows
};

// The longest candidate whose lowest probability is at most the split threshold; when none
// is, the longest of all or the latest one. Earliest wins a tie.
std::optional<CandidateSilence> chooseSplit(const std::vector<CandidateSilence>& candidates,
                                            const VadSegmentationConfig& config) {
  std::optional<CandidateSilence> qualified;
  std::optional<CandidateSilence> longest;
  for (const CandidateSilence& candidate : candidates) {
    if (candidate.minProbability <= config.silenceThresholdForSplit &&
        (!qualified || candidate.duration > qualified->duration))
      qualified = candidate;
    if (!longest || candidate.duration > longest->duration) longest = candidate;
  }
  if (qualified || candidates.empty()) return qualified;
  return config.useMaxPossibleSilenceAtMaxSpeech ? longest : candidates.back();
}

class Detector {
 public:
  Detector(std::int64_t length, float positive, float negative, const VadSegmentationConfig& config)
      : length_(length),
        positive_(positive),
        negative_(negative),
        samples_(config.samples()),
        config_(config) {}

  void window(std::int64_t index, float p) {
    const std::int64_t cur = kWindow * index;
    if (p >= positive_) {
      if (tempEnd_ && cur - *tempEnd_ > samples_.minSilenceAtMaxSpeech)
        candidates_.push_back({*tempEnd_, cur - *tempEnd_, lowest_.value_or(p)});
      clearPending();
      if (!triggered_) {
        triggered_ = true;
        speechStart_ = cur;
        return;
      }
    } else if (!triggered_) {
      return;
    }
    if (samples_.maxSpeech && cur - speechStart_ > *samples_.maxSpeech) {
      split(cur, p);
      return;
    }
    if (p < negative_) silence(cur, p);
  }

  std::vector<SpeechRange> finish() {
    if (triggered_ && speechStart_ < length_ && length_ - speechStart_ >= samples_.minSpeech)
      speeches_.push_back({speechStart_, length_});
    pad();
    std::vector<SpeechRange> ranges;
    for (SpeechRange range : speeches_) {
      range.start = std::clamp<std::int64_t>(range.start, 0, length_);
      range.end = std::clamp<std::int64_t>(range.end, range.start, length_);
      if (range.start < range.end) ranges.push_back(range);
    }
    return ranges;
  }

 private:
  void clearPending() {
    tempEnd_.reset();
    lowest_.reset();
  }

  void silence(std::int64_t cur, float p) {
    if (!tempEnd_) tempEnd_ = cur;
    lowest_ = lowest_ ? std::min(*lowest_, p) : p;
    endIfSilentLongEnough(cur);
  }

  void endIfSilentLongEnough(std::int64_t cur) {
    if (cur - *tempEnd_ < samples_.minSilence) return;
    if (*tempEnd_ > speechStart_ && *tempEnd_ - speechStart_ >= samples_.minSpeech)
      speeches_.push_back({speechStart_, std::min(*tempEnd_, length_)});
    triggered_ = false;
    clearPending();
    candidates_.clear();
  }

  // The speech has run past its longest: cut it at the best silence seen inside it (or here)
  // and go on after that silence when it lies behind this window.
  void split(std::int64_t cur, float p) {
    const std::optional<CandidateSilence> chosen = chooseSplit(candidates_, config_);
    const std::int64_t cut = chosen ? chosen->start : cur;
    if (cut > speechStart_ && cut - speechStart_ >= samples_.minSpeech)
      speeches_.push_back({speechStart_, std::min(cut, length_)});
    candidates_.clear();
    if (!chosen || chosen->start + chosen->duration >= cur) {
      triggered_ = false;
      clearPending();
      return;
    }
    speechStart_ = chosen->start + chosen->duration;
    if (!(p < negative_)) {
      clearPending();
      return;
    }
    tempEnd_ = cur;
    lowest_ = p;
    endIfSilentLongEnough(cur);
  }

  void pad() {
    if (speeches_.empty()) return;
    const std::int64_t pad = samples_.padding;
    speeches_.front().start = std::max<std::int64_t>(speeches_.front().start - pad, 0);
    for (std::size_t k = 0; k + 1 < speeches_.size(); ++k) {
      SpeechRange& current = speeches_[k];
      SpeechRange& next = speeches_[k + 1];
      const std::int64_t gap = next.start - current.end;
      if (gap < 2 * pad) {
        const std::int64_t half = gap / 2;
        current.end = std::min(current.end + half, length_);
        next.start = std::max<std::int64_t>(next.start - half, 0);
      } else {
        current.end = std::min(current.end + pad, length_);
        next.start = std::max<std::int64_t>(next.start - pad, 0);
      }
    }
    speeches_.back().end = std::min(speeches_.back().end + pad, length_);
  }

  const std::int64_t length_;
  const float positive_;
  const float negative_;
  const VadSegmentationConfig::Samples samples_;
  const VadSegmentationConfig& config_;
  bool triggered_ = false;
  std::int64_t speechStart_ = 0;
  std::optional<std::int64_t> tempEnd_;
  std::optional<float> lowest_;
  std::vector<CandidateSilence> candidates_;
  std::vector<SpeechRange> speeches_;
};

}  // namespace

std::vector<SpeechRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                  std::int64_t audioLength, float positive, float negative,
                                                  const VadSegmentationConfig& config) {
  if (probabilities.empty()) return {};
  Detector detector(audioLength, positive, negative, config);
  for (std::size_t i = 0; i < probabilities.size(); ++i)
    detector.window(static_cast<std::int64_t>(i), probabilities[i]);
  return detector.finish();
}

}  // namespace rivulet::detail
