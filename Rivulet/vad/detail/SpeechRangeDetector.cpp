/*
 * Turns window probabilities into sample ranges in one pass, then trims and pads them. Each add
 * places its window by a running count, so windows must come in order and without gaps. Inside a
 * speech, tempEnd_ and lowest_ describe the silence now pending; when speech resumes, that silence
 * may become a split candidate, and when it lasts long enough it closes the speech. finish closes
 * a speech still open, pads neighbours against each other and hands out the non-empty ranges.
 */
#include "Rivulet/vad/detail/SpeechRangeDetector.hpp"

#include <algorithm>

namespace rivulet::detail {
namespace {

constexpr std::int64_t kWindow = 4096;

}  // namespace

SpeechRangeDetector::SpeechRangeDetector(float positive, float negative, const VadSegmentationConfig& config)
    : positive_(positive), negative_(negative), config_(config), samples_(config.samples()) {}

void SpeechRangeDetector::add(float p) {
  const std::int64_t cur = kWindow * windows_++;
  if (p >= positive_) {
    // A silence becomes a candidate only once speech resumes, when its full length is known. The
    // default 0.098 s is about 1568 samples, so one silent window of 4096 is enough.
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
  // Checked before silence is handled, so an over-long speech is split whatever this window's
  // probability is.
  if (samples_.maxSpeech && cur - speechStart_ > *samples_.maxSpeech) {
    split(cur, p);
    return;
  }
  if (p < negative_) silence(cur, p);
}

std::vector<SpeechRange> SpeechRangeDetector::finish(std::int64_t length) {
  if (windows_ == 0) return {};
  // Speeches end where a silence starts, which lies inside the audio when the windows cover it.
  for (SpeechRange& speech : speeches_) speech.end = std::min(speech.end, length);
  // A speech still open runs to the end of the audio, including a pending silence too short to
  // have ended it.
  if (triggered_ && speechStart_ < length && length - speechStart_ >= samples_.minSpeech)
    speeches_.push_back({speechStart_, length});
  pad(length);
  std::vector<SpeechRange> ranges;
  for (SpeechRange range : speeches_) {
    // The start is clamped first because it is the lower bound for the end; clamp needs its bounds
    // in order.
    range.start = std::clamp<std::int64_t>(range.start, 0, length);
    range.end = std::clamp<std::int64_t>(range.end, range.start, length);
    if (range.start < range.end) ranges.push_back(range);
  }
  speeches_.clear();
  return ranges;
}

void SpeechRangeDetector::clearPending() {
  tempEnd_.reset();
  lowest_.reset();
}

void SpeechRangeDetector::silence(std::int64_t cur, float p) {
  // Keeps the first silent window's start. Windows between the thresholds do not reset it, so
  // their time counts towards the silence as well.
  if (!tempEnd_) tempEnd_ = cur;
  lowest_ = lowest_ ? std::min(*lowest_, p) : p;
  endIfSilentLongEnough(cur);
}

void SpeechRangeDetector::endIfSilentLongEnough(std::int64_t cur) {
  // With the default 0.75 s, 12000 samples, a silence starting at 0 ends the speech at the window
  // at 12288; the one at 8192 is still too early.
  if (cur - *tempEnd_ < samples_.minSilence) return;
  // A speech that is too short is not stored, but the state below is reset all the same.
  if (*tempEnd_ > speechStart_ && *tempEnd_ - speechStart_ >= samples_.minSpeech)
    speeches_.push_back({speechStart_, *tempEnd_});
  triggered_ = false;
  clearPending();
  candidates_.clear();
}

// The longest candidate whose lowest probability is at most the split threshold; when none
// is, the longest of all or the latest one. Earliest wins a tie.
std::optional<SpeechRangeDetector::CandidateSilence> SpeechRangeDetector::chooseSplit() const {
  std::optional<CandidateSilence> qualified;
  std::optional<CandidateSilence> longest;
  for (const CandidateSilence& candidate : candidates_) {
    if (candidate.minProbability <= config_.silenceThresholdForSplit &&
        (!qualified || candidate.duration > qualified->duration))
      qualified = candidate;
    if (!longest || candidate.duration > longest->duration) longest = candidate;
  }
  if (qualified || candidates_.empty()) return qualified;
  return config_.useMaxPossibleSilenceAtMaxSpeech ? longest : candidates_.back();
}

// The speech has run past its longest: cut it at the best silence seen inside it (or here)
// and go on after that silence when it lies behind this window.
void SpeechRangeDetector::split(std::int64_t cur, float p) {
  const std::optional<CandidateSilence> chosen = chooseSplit();
  const std::int64_t cut = chosen ? chosen->start : cur;
  if (cut > speechStart_ && cut - speechStart_ >= samples_.minSpeech)
    speeches_.push_back({speechStart_, cut});
  candidates_.clear();
  // When the chosen silence reaches this window, nothing after it is left to continue, so a later
  // speech window has to open the next speech.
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
  // The pending silence starts afresh here, so the elapsed time is 0 and the call below ends the
  // speech only if the minimum silence is 0.
  tempEnd_ = cur;
  lowest_ = p;
  endIfSilentLongEnough(cur);
}

void SpeechRangeDetector::pad(std::int64_t length) {
  if (speeches_.empty()) return;
  const std::int64_t pad = samples_.padding;
  speeches_.front().start = std::max<std::int64_t>(speeches_.front().start - pad, 0);
  for (std::size_t k = 0; k + 1 < speeches_.size(); ++k) {
    SpeechRange& current = speeches_[k];
    SpeechRange& next = speeches_[k + 1];
    const std::int64_t gap = next.start - current.end;
    // Too little room for both paddings, so each side takes half and they never overlap. With a
    // padding of 3200 and a gap of 4096, both move by 2048 and touch; an odd gap leaves one sample
    // between them.
    if (gap < 2 * pad) {
      const std::int64_t half = gap / 2;
      current.end = std::min(current.end + half, length);
      next.start = std::max<std::int64_t>(next.start - half, 0);
    } else {
      current.end = std::min(current.end + pad, length);
      next.start = std::max<std::int64_t>(next.start - pad, 0);
    }
  }
  speeches_.back().end = std::min(speeches_.back().end + pad, length);
}

std::vector<SpeechRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                  std::int64_t audioLength, float positive, float negative,
                                                  const VadSegmentationConfig& config) {
  SpeechRangeDetector detector(positive, negative, config);
  for (const float p : probabilities) detector.add(p);
  return detector.finish(audioLength);
}

}  // namespace rivulet::detail
