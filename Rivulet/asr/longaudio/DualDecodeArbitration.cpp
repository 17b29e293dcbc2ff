/*
 * Decodes a recording chunk by chunk after trying three sets of chunk starts on its first few
 * chunks. decode() drives the work: it decodes the opening chunk once, then up to three more under
 * each layout, reusing layout A's tokens where a candidate would read the same audio. The token
 * counts, confidences and the agreement between A and C go to chooseLayout, whose pick decides
 * which probe tokens are kept and which starts the remaining chunks use. The token lists are
 * gathered in chunk order, which the final merge relies on. Nothing is remembered between calls.
 */
#include "Rivulet/asr/longaudio/DualDecodeArbitration.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/SeamWords.hpp"
#include "Rivulet/asr/longaudio/StitchingTables.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t kChunkSamples = 239360;  // 187 frames: the chunk without mel context
// Both lengths are whole frames of 1280 samples: 187 × 1280 = 239360 and 7 × 1280 = 8960.
constexpr std::int64_t kWarmupCap = 8960;       // 7 frames
// An exclusive end: decode() subtracts one to get the last chunk probed.
constexpr std::size_t kProbeEnd = 4;            // probe chunks 1 to 3 at most

void add(ProbeStatistics& statistics, const std::vector<FrameToken>& tokens) {
  statistics.tokenCount += static_cast<std::int64_t>(tokens.size());
  for (const FrameToken& token : tokens) statistics.confidenceSum += token.confidence;
}

float ratioTo(std::int64_t count, std::int64_t reference) {
  // An empty reference counts as no difference instead of dividing by zero. In chooseLayout that
  // makes B's ratio 1, which is above 0.9 and so leads to layout A.
  return reference >= 1 ? static_cast<float>(count) / static_cast<float>(reference) : 1.0f;
}

// Shortest text that reads back as the same float; negative infinity as "-inf".
std::string shortest(float value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built from the returned end.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

char letter(DualDecodeLayout layout) {
  switch (layout) {
    case DualDecodeLayout::a:
      return 'A';
    case DualDecodeLayout::b:
      return 'B';
    case DualDecodeLayout::c:
      return 'C';
  }
  // Reached only by a value outside the three enumerators; it gives every path a return value.
  return 'A';
}

void reportProgress(const DualDecodeArbitration::ProgressHandler& handler, std::size_t done,
                    std::size_t chunks) {
  // The total passed in is layout A's chunk count, and another layout may have more chunks: 12
  // done of 10 is reported as 1.0.
  if (handler) handler(std::min(static_cast<double>(done) / static_cast<double>(chunks), 1.0));
}

}  // namespace

float ProbeStatistics::meanConfidence() const {
  return tokenCount >= 1 ? confidenceSum / static_cast<float>(tokenCount)
                         : -std::numeric_limits<float>::infinity();
}

DualDecodeArbitration::DualDecodeArbitration(const ChunkLayout& layout) : layout_(&layout) {}

// C is tested first, so it wins even where B would qualify too. Take A with 100 tokens at mean
// 0.90: C with 120 tokens at 0.91 and agreement 0.8 is chosen, but at agreement 0.7 the decision
// passes to B's test.
DualDecodeLayout DualDecodeArbitration::chooseLayout(const ProbeStatistics& a, const ProbeStatistics& b,
                                                     const ProbeStatistics& c, float cAgreement) {
  const float meanA = a.meanConfidence();
  const float meanB = b.meanConfidence();
  const float meanC = c.meanConfidence();
  const float ratioB = ratioTo(b.tokenCount, a.tokenCount);
  const float ratioC = ratioTo(c.tokenCount, a.tokenCount);
  // Regular starts only when they find clearly more while agreeing with the reference.
  if (a.tokenCount >= 1 && ratioC >= 1.15f && cAgreement >= 0.75f && meanC <= meanA + 0.03f &&
      meanC >= meanA - 0.03f) {
    return DualDecodeLayout::c;
  }
  // B is considered only with 60 to 90 percent of A's tokens, and must then be more confident by
  // over 0.001. Against 100 A tokens at 0.90, B with 80 at 0.92 wins, while B with 95 loses
  // whatever its confidence.
  if (ratioB < 0.6f || ratioB > 0.9f) return DualDecodeLayout::a;
  return meanB > meanA + 0.001f ? DualDecodeLayout::b : DualDecodeLayout::a;
}

// Measured from A's side only, so extra tokens in C do not lower the share, and one C token may
// match several A tokens. If 3 of 4 A tokens are found the result is 0.75, just enough for
// chooseLayout.
float DualDecodeArbitration::probeAgreement(const std::vector<std::vector<FrameToken>>& a,
                                            const std::vector<std::vector<FrameToken>>& c,
                                            std::int64_t toleranceFrames) {
  std::int64_t total = 0;
  std::int64_t matched = 0;
  for (std::size_t pass = 0; pass < a.size(); ++pass) {
    for (const FrameToken& token : a[pass]) {
      ++total;
      // The token is already in the total, so a pass that C lacks counts as disagreement.
      if (pass >= c.size()) continue;
      const bool found = std::any_of(c[pass].begin(), c[pass].end(), [&](const FrameToken& other) {
        return other.token == token.token && std::llabs(other.timestamp - token.timestamp) <= toleranceFrames;
      });
      if (found) ++matched;
    }
  }
  return total >= 1 ? static_cast<float>(matched) / static_cast<float>(total) : 1.0f;
}

std::vector<FrameToken> DualDecodeArbitration::decodeOneChunk(const DualDecodeChunk& chunk,
                                                              WindowDecoder& decoder,
                                                              const WindowDecodingContext& context) const {
  const std::optional<ChunkWindowPlan> plan = layout_->planChunkWindow(
      chunk.start, chunk.warmupSamples, 0, chunk.chunkSamples, chunk.speechEndSamples);
  // No window means no audio left to decode, so the chunk contributes an empty list and the
  // decoder is not run.
  if (!plan) return {};
  return detail::decodeWindowOrThrow(
      decoder, detail::readSamples(layout_->sampleSource(), plan->readStart, plan->readEnd - plan->readStart),
      plan->actualAudioFrames, plan->window, context);
}

std::vector<FrameToken> DualDecodeArbitration::decode(WindowDecoder& decoder,
                                                      const std::shared_ptr<const Vocabulary>& vocabulary,
                                                      const WindowDecodingContext& context,
                                                      const ProgressHandler& progressHandler) const {
  const AppLogger logger("ChunkProcessor");
  const std::stop_token& stop = context.stop;
  const std::int64_t stride = layout_->strideSamples(kChunkSamples);
  const std::int64_t speechEnd = layout_->speechEndSamples();
  const std::vector<ChunkStartDecision> layoutA =
      layout_->silenceAlignedChunkStarts(kChunkSamples, stride, false);
  const std::vector<ChunkStartDecision> layoutB =
      layout_->silenceAlignedChunkStarts(kChunkSamples, stride, true);
  const std::vector<ChunkStartDecision> layoutC = layout_->regularChunkStarts(stride);
  // Chunk length and speech end are the same for every layout; only the start and the warm-up
  // vary.
  const auto decode = [&](const ChunkStartDecision& decision, std::size_t, std::int64_t warmup) {
    return decodeOneChunk({decision.start, kChunkSamples, warmup, speechEnd}, decoder, context);
  };
  const auto warmupOf = [](const ChunkStartDecision& decision) {
    // The prefix cannot reach back before sample 0: a start at 5000 gets 5000 samples, one at
    // 200000 gets the full 8960.
    return decision.useWarmupPrefix ? std::min(decision.start, kWarmupCap) : std::int64_t{0};
  };

  // Every layout begins with the same chunk at sample 0: it is decoded once.
  std::vector<std::vector<FrameToken>> chunks;
  chunks.reserve(layoutA.size());
  chunks.push_back(decode(layoutA.front(), 0, 0));
  reportProgress(progressHandler, 1, layoutA.size());

  // The last chunk probed, inclusive: 1 chunk gives 0, 2 give 1, and 4 or more give 3. At 0 the
  // loop is skipped and the statistics stay empty, for which chooseLayout returns A.
  const std::size_t probeEnd = layoutA.size() >= 2 ? std::min(layoutA.size(), kProbeEnd) - 1 : 0;
  std::vector<std::vector<FrameToken>> probeA, probeB, probeC;
  ProbeStatistics statisticsA, statisticsB, statisticsC;
  for (std::size_t pass = 1; pass <= probeEnd; ++pass) {
    detail::throwIfCancelled(stop);
    std::vector<FrameToken> a = decode(layoutA[pass], pass, 0);
    // A's tokens stand in for B unless the start or the warm-up differs. This saves a decode of
    // identical audio, and a pass that B lacks weighs the same in both statistics.
    std::vector<FrameToken> b = a;
    if (pass < layoutB.size()) {
      const std::int64_t warmup = warmupOf(layoutB[pass]);
      if (layoutB[pass].start != layoutA[pass].start || warmup != 0) b = decode(layoutB[pass], pass, warmup);
    }
    std::vector<FrameToken> c = a;
    if (pass < layoutC.size() && layoutC[pass].start != layoutA[pass].start)
      c = decode(layoutC[pass], pass, 0);
    // The statistics are taken before the lists are moved away below.
    add(statisticsA, a);
    add(statisticsB, b);
    add(statisticsC, c);
    probeA.push_back(std::move(a));
    probeB.push_back(std::move(b));
    probeC.push_back(std::move(c));
  }

  const double overlapSeconds = layout_->options().overlapSeconds;
  // Half the overlap in whole frames, rounded down at both steps: an overlap of 25 frames
  // tolerates a shift of 12.
  const auto tolerance = static_cast<std::int64_t>(overlapSeconds / ASRConstants::secondsPerEncoderFrame) / 2;
  const float agreement = probeAgreement(probeA, probeC, tolerance);
  const DualDecodeLayout choice = chooseLayout(statisticsA, statisticsB, statisticsC, agreement);
  logger.debug("[dual-decode probe] A=(n=" + std::to_string(statisticsA.tokenCount) + ", conf=" +
               shortest(statisticsA.meanConfidence()) + ") B=(n=" + std::to_string(statisticsB.tokenCount) +
               ", conf=" + shortest(statisticsB.meanConfidence()) + ") C=(n=" +
               std::to_string(statisticsC.tokenCount) + ", conf=" + shortest(statisticsC.meanConfidence()) +
               ") B/A=" + shortest(ratioTo(statisticsB.tokenCount, statisticsA.tokenCount)) +
               " C/A=" + shortest(ratioTo(statisticsC.tokenCount, statisticsA.tokenCount)) +
               " C-agree=" + shortest(agreement) + " -> " + letter(choice));

  // The chosen layout's probe decodes are kept, so every chunk is decoded once.
  std::vector<std::vector<FrameToken>>& kept = choice == DualDecodeLayout::c   ? probeC
                                               : choice == DualDecodeLayout::b ? probeB
                                                                               : probeA;
  // The probe lists follow the opening chunk, so the loop below can carry on at probeEnd + 1 with
  // the order intact.
  for (auto& tokens : kept) chunks.push_back(std::move(tokens));
  // Without a probe the opening chunk's report already covered everything done so far.
  if (probeEnd > 0) reportProgress(progressHandler, probeEnd + 1, layoutA.size());

  const std::vector<ChunkStartDecision>& chosen = choice == DualDecodeLayout::c   ? layoutC
                                                  : choice == DualDecodeLayout::b ? layoutB
                                                                                  : layoutA;
  for (std::size_t index = probeEnd + 1; index < chosen.size(); ++index) {
    detail::throwIfCancelled(stop);
    // Only layout B reads a warm-up prefix; A and C get 0 whatever their decisions say, just as in
    // the probe.
    const std::int64_t warmup = choice == DualDecodeLayout::b ? warmupOf(chosen[index]) : 0;
    chunks.push_back(decode(chosen[index], index, warmup));
    reportProgress(progressHandler, index + 1, layoutA.size());
  }

  std::vector<FrameToken> tokens;
  // A single chunk has no seam, so the merge, its tables and the word clean-up are skipped and
  // only the sort remains.
  if (chunks.size() == 1) {
    tokens = std::move(chunks.front());
    sortByTimestamp(tokens);
  } else {
    const std::shared_ptr<const StitchingTables> tables = StitchingTables::sharedFor(vocabulary);
    tokens =
        mergeInOrder(chunks, overlapSeconds, tables->spliceSafe, tables->caseVariants, tables->punctuation);
    sortByTimestamp(tokens);
    tokens = collapseSeamWordDuplicates(tokens, *vocabulary, overlapSeconds);
  }
  return tokens;
}

}  // namespace rivulet
