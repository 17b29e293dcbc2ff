// What the vocabulary-boosting tests and benchmark share: a letter tokenizer over a small CTC
// vocabulary, log-probability tables in which chosen words are "spoken", and a keyword
// spotter whose constrained alignment is a real CTC dynamic programme while its detections are
// scripted by the test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"
#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/KeywordSpotter.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::testing {

// Ids: "▁" 0, "a" to "z" 1 to 26, "'" 27, "-" 28; the blank is the last id.
inline constexpr std::int64_t kLetterBlank = 29;
inline constexpr std::int64_t kLetterVocabularySize = 30;

inline std::int64_t letterId(char32_t c) {
  if (c == U'\u2581' || c == U' ') return 0;
  if (c >= U'a' && c <= U'z') return 1 + static_cast<std::int64_t>(c - U'a');
  if (c == U'\'') return 27;
  if (c == U'-') return 28;
  return -2;  // not in the vocabulary
}

class LetterTokenizer : public CtcTokenEncoder {
 public:
  std::vector<std::int64_t> encode(std::string_view text, bool prependWordBoundary) const override {
    std::vector<std::int64_t> ids;
    if (prependWordBoundary) ids.push_back(0);
    bool any = false;
    for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(text))) {
      const std::int64_t id = letterId(c);
      if (id < 0) continue;
      ids.push_back(id);
      any = any || id != 0;
    }
    if (!any) return {};
    return ids;
  }
};

// Frames of natural-log probabilities: every frame gives its token `high` and the rest `low`.
class SpokenAudio {
 public:
  static constexpr double kFrameDuration = 0.08;

  explicit SpokenAudio(std::int64_t vocabularySize = kLetterVocabularySize,
                       std::int64_t blankId = kLetterBlank)
      : size_(vocabularySize), blank_(blankId) {}

  // Blank frames.
  SpokenAudio& pause(std::int64_t frames) {
    for (std::int64_t k = 0; k < frames; ++k) push(blank_);
    return *this;
  }
  // The word's letters after a "▁", one frame each with a blank between repeated letters;
  // returns the word's start and end in seconds.
  std::pair<double, double> say(const std::string& word) {
    const double start = static_cast<double>(frames_.size()) * kFrameDuration;
    push(0);
    std::int64_t previous = 0;
    for (const char32_t c : platform::unicode::decodeUtf8(platform::unicode::toLower(word))) {
      const std::int64_t id = letterId(c);
      if (id < 0) continue;
      if (id == previous) push(blank_);
      push(id);
      previous = id;
    }
    return {start, static_cast<double>(frames_.size()) * kFrameDuration};
  }
  const CtcLogProbs& frames() const { return frames_; }

 private:
  void push(std::int64_t id) {
    std::vector<float> frame(static_cast<std::size_t>(size_), kLow);
    frame[static_cast<std::size_t>(id)] = kHigh;
    frames_.push_back(std::move(frame));
  }

  static constexpr float kHigh = -0.05f;
  static constexpr float kLow = -30.0f;
  std::int64_t size_;
  std::int64_t blank_;
  CtcLogProbs frames_;
};

// One token per word ("▁" + the word) at the given times.
inline TokenTiming wordToken(const std::string& word, double start, double end) {
  return TokenTiming{"\u2581" + word, 0, start, end, 1.0f};
}

class ScriptedKeywordSpotter : public KeywordSpotter {
 public:
  explicit ScriptedKeywordSpotter(std::int64_t blankId = kLetterBlank,
                                  CtcModelVariant variant = CtcModelVariant::ctc110m)
      : blank_(blankId), variant_(variant) {}

  std::vector<KeywordDetection> detections;  // what spotKeywordsFromLogProbs answers

  CtcModelVariant variant() const override { return variant_; }

  // Tokens in order, each over one or more frames, blanks allowed before, between and after
  // (a repeated token needs one); the best path's log-probability per non-wildcard token.
  ConstrainedSpot wordSpotConstrained(const CtcLogProbs& logProbs, const std::vector<std::int64_t>& tokens,
                                      std::int64_t searchStartFrame,
                                      std::int64_t searchEndFrame) const override {
    constexpr float kNegInf = -std::numeric_limits<float>::infinity();
    const std::int64_t start = std::max<std::int64_t>(searchStartFrame, 0);
    const std::int64_t end =
        std::min<std::int64_t>(searchEndFrame, static_cast<std::int64_t>(logProbs.size()));
    const auto count = static_cast<std::int64_t>(tokens.size());
    if (tokens.empty() || end <= start || end - start < count) return {kNegInf, start, start};
    const auto value = [&](std::int64_t t, std::int64_t id) {
      if (id == ContextBiasingConstants::wildcardTokenId) return 0.0f;
      const auto& frame = logProbs[static_cast<std::size_t>(t)];
      return id >= 0 && id < static_cast<std::int64_t>(frame.size()) ? frame[static_cast<std::size_t>(id)]
                                                                     : kNegInf;
    };
    // emit[k]: token k emitted at the current frame; gap[k]: token k done, blanks since.
    std::vector<float> emit(tokens.size(), kNegInf), gap(tokens.size(), kNegInf);
    float best = kNegInf;
    std::int64_t bestEnd = start;
    for (std::int64_t t = start; t < end; ++t) {
      std::vector<float> nextEmit(tokens.size(), kNegInf), nextGap(tokens.size(), kNegInf);
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        float from = emit[k];  // the same token goes on
        if (k == 0) {
          from = std::max(from, 0.0f);  // the keyword may start anywhere
        } else {
          const bool repeat = tokens[k] == tokens[k - 1];
          from = std::max(from, repeat ? gap[k - 1] : std::max(emit[k - 1], gap[k - 1]));
        }
        nextEmit[k] = from + value(t, tokens[k]);
        nextGap[k] = std::max(emit[k], gap[k]) + value(t, blank_);
      }
      emit = std::move(nextEmit);
      gap = std::move(nextGap);
      if (emit.back() > best) {
        best = emit.back();
        bestEnd = t + 1;
      }
    }
    const auto real = std::count_if(tokens.begin(), tokens.end(), [](std::int64_t id) {
      return id != ContextBiasingConstants::wildcardTokenId;
    });
    return {real > 0 ? best / static_cast<float>(real) : best, start, bestEnd};
  }

  std::vector<KeywordDetection> spotKeywordsFromLogProbs(const CtcLogProbs&, double,
                                                         const CustomVocabularyContext&,
                                                         std::optional<float>) const override {
    return detections;
  }

 private:
  std::int64_t blank_;
  CtcModelVariant variant_;
};

}  // namespace rivulet::testing
