// Seam-gap repair: speech that no chunk decoded leaves a long stretch without tokens; a
// full window placed over such a stretch, decoded afresh, gives the tokens back.
//
// A value over a sample source it does not own: the source must outlive the repair and
// every call on it. No operation changes the repair; `repair` decodes on the calling
// thread with the decoder it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/audio/AudioSampleSource.hpp"
#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

// Which gaps are decoded again.
struct SeamGapRepairOptions {
  // The shortest gap between a token's end and the next token's start (at least 2 frames).
  double minGapSeconds = 1.5;
  // A frame whose RMS is above this counts as speech.
  float speechRmsThreshold = 0.008f;
  // Speech a gap must hold to be decoded again.
  double minimumSpeechSeconds = 0.5;
  // Gaps decoded again in one repair, over all passes.
  std::int64_t maxRepairedGaps = 32;
  // Passes over the list; each judges its gaps on the list as the pass found it.
  int passes = 3;
};

class SeamGapRepair {
 public:
  // Decodes one pass's gaps: calls `decodeGap(i, decoder)` once for every i below `count`,
  // each call with a decoder no other call uses at the same time, and returns once every
  // call has (rethrowing an error one ended with). The gaps of a pass are independent, so
  // they may run side by side.
  using GapDecoding = std::function<void(std::size_t i, WindowDecoder& decoder)>;
  using PassRunner = std::function<void(std::size_t count, const GapDecoding& decodeGap)>;

  SeamGapRepair(const AudioSampleSource& sampleSource, std::int64_t totalSamples, AppLogger logger);

  // Re-decodes, with `decoder`, the gaps between consecutive tokens that the options
  // accept, and inserts the tokens found inside them (without what the gap's neighbours
  // already say, and from a word start when splice-safe ids are given), logging each
  // repair. Throws the sample source's and the decoding's errors.
  std::vector<FrameToken> repair(const std::vector<FrameToken>& tokens, WindowDecoder& decoder,
                                 const WindowDecodingContext& context, const SeamGapRepairOptions& options,
                                 const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                 const Vocabulary& vocabulary) const;
  // The same repair, each pass's gaps decoded through `runner`: the result does not depend
  // on the order in which they finish.
  std::vector<FrameToken> repair(const std::vector<FrameToken>& tokens, const PassRunner& runner,
                                 const WindowDecodingContext& context, const SeamGapRepairOptions& options,
                                 const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                 const Vocabulary& vocabulary) const;

  // 0.3 × the 75th percentile of the non-silent frames' RMS, within [0.0005, 0.008].
  float adaptiveSpeechRmsThreshold() const;
  // 0.08 s for each whole frame from `from` before `to` whose RMS is above the threshold.
  double speechLikeSeconds(std::int64_t from, std::int64_t to, float threshold) const;

 private:
  // What every gap of one repair is decoded and trimmed with.
  struct Run {
    WindowDecoder& decoder;
    const WindowDecodingContext& context;
    const std::optional<SpliceSafeIds>& spliceSafeTokenIds;
    const Vocabulary& vocabulary;
  };
  // The stretch between current[index] and current[index + 1], in frames.
  struct Gap {
    std::size_t index = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
  };

  // The tokens of one re-decoded gap (empty when neither window yields any).
  std::vector<FrameToken> redecodeGap(const Run& run, const std::vector<FrameToken>& current,
                                      const Gap& gap) const;
  float meanSquareEnergy(std::int64_t from, std::int64_t to) const;

  const AudioSampleSource* sampleSource_;
  std::int64_t totalSamples_;
  AppLogger logger_;
};

}  // namespace rivulet
