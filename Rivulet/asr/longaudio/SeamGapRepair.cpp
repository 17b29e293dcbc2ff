/*
 * Finds long stretches between tokens whose audio is loud enough for speech, decodes them again
 * and merges what that yields into the list. The work runs in passes: a pass picks its gaps from
 * the list as it stands, hands them to a runner that calls redecodeGap for them, and only then
 * inserts the results and sorts. Recovered tokens can split a gap, so a later pass may take up the
 * part behind them. Token times are in encoder frames and audio positions in samples, with kFrame
 * converting between the two. The input must be in time order, since gaps are measured between
 * neighbours.
 */
#include "Rivulet/asr/longaudio/SeamGapRepair.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/detail/PieceText.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
// Inclusive, so at 0.08 s a frame a repeat up to 0.48 s from the anchor counts as the anchor heard
// again; a later one is kept as speech of its own.
constexpr std::int64_t kAnchorToleranceFrames = 6;
constexpr float kQuietestThreshold = 0.0005f;
constexpr float kLoudestThreshold = 0.008f;
// Audio on either side of a gap that its repair window holds: 3 s.
constexpr std::int64_t kRepairContextSamples = 3 * ASRConstants::sampleRate;

// A duration of 0 counts as one frame, since a decoder may report 0 for all its tokens: a token at
// frame 100 then leaves a gap from frame 101.
std::int64_t gapStartFrame(const FrameToken& token) {
  return token.timestamp + std::max<std::int64_t>(token.duration, 1);
}

// Null for an id the vocabulary lacks. The pointer refers into the vocabulary, so it must not
// outlive the entry.
const std::string* pieceOf(const Vocabulary& vocabulary, std::int64_t id) {
  const auto found = vocabulary.find(id);
  return found == vocabulary.end() ? nullptr : &found->second;
}

bool isPunctuationOnly(const Vocabulary& vocabulary, std::int64_t id) {
  const std::string* piece = pieceOf(vocabulary, id);
  return piece && detail::isPunctuationOrSymbolPiece(*piece);
}

// The candidate says the anchor's word again, close to where the anchor was heard.
bool repeatsAnchor(const FrameToken& candidate, const FrameToken& anchor, const Vocabulary& vocabulary) {
  // Equal ids are enough even when the vocabulary lacks them. Different ids match only when both
  // have pieces that agree apart from case, as "The" and "the" do.
  bool same = candidate.token == anchor.token;
  if (!same) {
    const std::string* a = pieceOf(vocabulary, candidate.token);
    const std::string* b = pieceOf(vocabulary, anchor.token);
    same = a && b && platform::unicode::toLower(*a) == platform::unicode::toLower(*b);
  }
  return same && std::llabs(candidate.timestamp - anchor.timestamp) <= kAnchorToleranceFrames;
}

// Drops what the gap's neighbours already say and any word fragment at its front.
void trimCandidates(std::vector<FrameToken>& candidates, const FrameToken& leftAnchor,
                    const FrameToken& rightAnchor, const std::optional<SpliceSafeIds>& safeIds,
                    const Vocabulary& vocabulary) {
  // Stops at the first token the predicate rejects, so a match further inside the gap is kept.
  const auto dropLeadingWhile = [&](const auto& predicate) {
    const auto firstKept = std::find_if_not(candidates.begin(), candidates.end(), predicate);
    candidates.erase(candidates.begin(), firstKept);
  };
  // Dereferences the optional, so it may only be called once safeIds is known to be set.
  const auto inSet = [&](const FrameToken& token) { return safeIds->find(token.token) != safeIds->end(); };
  if (safeIds) dropLeadingWhile([&](const FrameToken& token) { return !inSet(token); });
  dropLeadingWhile([&](const FrameToken& token) { return repeatsAnchor(token, leftAnchor, vocabulary); });
  while (!candidates.empty() && repeatsAnchor(candidates.back(), rightAnchor, vocabulary))
    candidates.pop_back();
  // Removing the left anchor's repeat can expose the rest of that word or a punctuation mark, so
  // the front is moved to a word start a second time. This may leave the list empty. Without ids
  // the front stays as it is.
  if (safeIds) {
    dropLeadingWhile(
        [&](const FrameToken& token) { return !inSet(token) || isPunctuationOnly(vocabulary, token.token); });
  }
}

std::string secondsText(std::int64_t frame) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fs",
                static_cast<double>(frame) * ASRConstants::secondsPerEncoderFrame);
  return text;
}

}  // namespace

SeamGapRepair::SeamGapRepair(const AudioSampleSource& sampleSource, std::int64_t totalSamples,
                             AppLogger logger)
    : sampleSource_(&sampleSource), totalSamples_(totalSamples), logger_(std::move(logger)) {}

float SeamGapRepair::meanSquareEnergy(std::int64_t from, std::int64_t to) const {
  return detail::meanSquareEnergy(*sampleSource_, totalSamples_, from, to);
}

float SeamGapRepair::adaptiveSpeechRmsThreshold() const {
  std::vector<float> levels;
  // A last partial frame is left out, so levels are taken over equal lengths of audio.
  for (std::int64_t from = 0; from + kFrame <= totalSamples_; from += kFrame) {
    const float meanSquare = meanSquareEnergy(from, from + kFrame);
    if (meanSquare > 0) levels.push_back(std::sqrt(meanSquare));  // digital silence says nothing about speech
  }
  // With nothing but silence there is no level to adapt to, so the strictest threshold applies.
  if (levels.empty()) return kLoudestThreshold;
  std::stable_sort(levels.begin(), levels.end());
  const std::size_t count = levels.size();
  // With 8 levels the position is 6, the seventh smallest; the bound by count - 1 keeps the index
  // inside the list.
  const std::size_t position =
      std::min(count - 1, static_cast<std::size_t>(static_cast<double>(count) * 0.75));
  // A level of 0.02 gives 0.006; one of 0.001 would give 0.0003 and is raised to 0.0005.
  return std::min(std::max(levels[position] * 0.3f, kQuietestThreshold), kLoudestThreshold);
}

double SeamGapRepair::speechLikeSeconds(std::int64_t from, std::int64_t to, float threshold) const {
  std::int64_t frames = 0;
  // Whole frames only, and the level must exceed the threshold. With a minimum of 0.5 s a gap
  // needs 7 such frames, as 6 make only 0.48 s.
  for (std::int64_t position = from; position + kFrame <= to; position += kFrame) {
    if (std::sqrt(meanSquareEnergy(position, position + kFrame)) > threshold) ++frames;
  }
  return static_cast<double>(frames) * ASRConstants::secondsPerEncoderFrame;
}

std::vector<FrameToken> SeamGapRepair::repair(const std::vector<FrameToken>& tokens, WindowDecoder& decoder,
                                              const WindowDecodingContext& context,
                                              const SeamGapRepairOptions& options,
                                              const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                              const Vocabulary& vocabulary) const {
  // Runs the gaps in order on the calling thread, so the one decoder is never used by two calls at
  // once.
  const PassRunner oneAfterAnother = [&decoder](std::size_t count, const GapDecoding& decodeGap) {
    for (std::size_t i = 0; i < count; ++i) decodeGap(i, decoder);
  };
  return repair(tokens, oneAfterAnother, context, options, spliceSafeTokenIds, vocabulary);
}

std::vector<FrameToken> SeamGapRepair::repair(const std::vector<FrameToken>& tokens, const PassRunner& runner,
                                              const WindowDecodingContext& context,
                                              const SeamGapRepairOptions& options,
                                              const std::optional<SpliceSafeIds>& spliceSafeTokenIds,
                                              const Vocabulary& vocabulary) const {
  // Rounded down to whole frames: 1.5 s is 18.75 frames and becomes 18. The floor of 2 holds even
  // for an option of zero.
  const std::int64_t minimumGap = std::max<std::int64_t>(
      static_cast<std::int64_t>(options.minGapSeconds / ASRConstants::secondsPerEncoderFrame), 2);
  std::vector<FrameToken> current = tokens;
  // Start frames of gaps already decoded. A gap that gave nothing keeps its start and is not
  // decoded again, while the remainder behind recovered tokens has a new start and can be.
  std::set<std::int64_t> attempted;
  // Counts gaps chosen for decoding, whether or not they yield tokens, so it bounds the decoding
  // work over all passes.
  std::int64_t repaired = 0;
  for (int pass = 0; pass < options.passes && current.size() > 1; ++pass) {
    // Every gap of a pass is judged on the list as the pass found it, so which gaps a pass
    // decodes is known before any of them is decoded.
    std::vector<Gap> gaps;
    for (std::size_t i = 0; i + 1 < current.size() && repaired < options.maxRepairedGaps; ++i) {
      const Gap gap{i, gapStartFrame(current[i]), current[i + 1].timestamp};
      // These cheap tests come before the speech measurement, which reads the gap's audio.
      // Overlapping tokens give a negative length and fall out here too.
      if (gap.endFrame - gap.startFrame < minimumGap || attempted.count(gap.startFrame) > 0) continue;
      const std::int64_t startSample = gap.startFrame * kFrame;
      const std::int64_t endSample = std::min(gap.endFrame * kFrame, totalSamples_);
      if (startSample >= endSample || speechLikeSeconds(startSample, endSample, options.speechRmsThreshold) <
                                          options.minimumSpeechSeconds) {
        continue;
      }
      attempted.insert(gap.startFrame);
      gaps.push_back(gap);
      ++repaired;
    }
    // Sized before the runner starts, so calls running side by side write to separate slots and
    // nothing is reallocated. The current list must also stay unchanged until the runner returns,
    // because the gaps hold indices into it.
    std::vector<std::vector<FrameToken>> found(gaps.size());
    if (!gaps.empty()) {
      runner(gaps.size(), [&](std::size_t i, WindowDecoder& decoder) {
        found.at(i) = redecodeGap(Run{decoder, context, spliceSafeTokenIds, vocabulary}, current, gaps.at(i));
      });
    }
    // In the gaps' order, as one after another would have found them.
    std::vector<FrameToken> gained;
    for (const std::vector<FrameToken>& tokensOfGap : found)
      gained.insert(gained.end(), tokensOfGap.begin(), tokensOfGap.end());
    // An unchanged list would offer the next pass only gaps already attempted or rejected, so the
    // repair ends early.
    if (gained.empty()) return current;
    current.insert(current.end(), gained.begin(), gained.end());
    // The gained tokens were appended at the end; the next pass needs neighbours in time order
    // again.
    sortByTimestamp(current);
  }
  return current;
}

std::vector<FrameToken> SeamGapRepair::redecodeGap(const Run& run, const std::vector<FrameToken>& current,
                                                   const Gap& gap) const {
  // The largest whole number of frames that fits once one mel hop is set aside, but at least one
  // frame.
  const std::int64_t fullWindowSamples =
      std::max((run.context.maxModelSamples - ASRConstants::melHopSize) / kFrame * kFrame, kFrame);
  const std::int64_t startSample = gap.startFrame * kFrame;
  const std::int64_t endSample = std::min(gap.endFrame * kFrame, totalSamples_);
  // The encoder's cost follows the window's length: a short gap is decoded in a window of
  // the gap and some context on either side, not in a whole chunk's window.
  const std::int64_t windowSamples =
      std::min(fullWindowSamples,
               (endSample - startSample + 2 * kRepairContextSamples + kFrame - 1) / kFrame * kFrame);
  // A copy, because the run's context is shared by gaps that may be decoded at the same time. The
  // shorter window keeps the margin a full one has. A 2 s gap with 3 s on either side needs 8 s,
  // or 100 frames, if a full window is that long.
  WindowDecodingContext context = run.context;
  context.maxModelSamples = std::min(run.context.maxModelSamples,
                                     windowSamples + (run.context.maxModelSamples - fullWindowSamples));

  // Punctuation next to the gap says nothing about the words around it.
  std::size_t left = gap.index;
  while (left > 0 && isPunctuationOnly(run.vocabulary, current[left].token)) --left;
  std::size_t right = gap.index + 1;
  while (right + 1 < current.size() && isPunctuationOnly(run.vocabulary, current[right].token)) ++right;

  // A window that holds the whole gap with its context is decoded once, centred on it; a
  // longer gap first in a window starting at the gap, then in one centred on it.
  const std::int64_t centred = (startSample + endSample) / 2 - windowSamples / 2;
  std::vector<std::int64_t> candidateStarts{centred};
  // Equality means the window is capped at full size, so the gap and its context may not fit and a
  // second placement is worth trying.
  if (windowSamples == fullWindowSamples) candidateStarts = {startSample, centred};
  for (const std::int64_t candidate : candidateStarts) {
    // Kept inside the audio, then rounded down to a frame boundary so that the frame offset given
    // to the decoder is exact.
    const std::int64_t start =
        std::max(std::min(candidate, totalSamples_ - windowSamples), std::int64_t{0}) / kFrame * kFrame;
    const std::int64_t end = std::min(start + windowSamples, totalSamples_);
    if (end <= start) continue;
    TdtWindowOptions window;
    window.isLastChunk = start + windowSamples >= totalSamples_;
    window.globalFrameOffset = start / kFrame;
    const std::optional<std::vector<FrameToken>> decoded =
        run.decoder.decodeWindow(detail::readSamples(*sampleSource_, start, end - start),
                                 detail::framesCovering(end - start), window, context);
    if (!decoded) continue;
    std::vector<FrameToken> candidates;
    for (const FrameToken& token : *decoded) {
      // The frames at both edges are excluded: for a gap from 100 to 120, timestamps 101 to 118
      // pass.
      if (token.timestamp > gap.startFrame && token.timestamp < gap.endFrame - 1) candidates.push_back(token);
    }
    trimCandidates(candidates, current[left], current[right], run.spliceSafeTokenIds, run.vocabulary);
    // The next placement is decoded only when this one leaves nothing after trimming; results of
    // two placements are never mixed.
    if (candidates.empty()) continue;
    logger_.info("Seam-gap repair: recovered " + std::to_string(candidates.size()) + " tokens in " +
                 secondsText(gap.startFrame) + "\u2013" + secondsText(gap.endFrame) + " gap");
    return candidates;
  }
  return {};
}

}  // namespace rivulet
