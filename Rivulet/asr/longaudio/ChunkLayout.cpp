#include "Rivulet/asr/longaudio/ChunkLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"

namespace rivulet {
namespace {

constexpr std::int64_t kFrame = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t kMinimumOverlap = 6 * kFrame;  // a chunk keeps 0.48 s of the previous one
constexpr std::int64_t kWideSearchFrames = 50;
constexpr std::int64_t kNarrowSearchFrames = 6;
constexpr float kWideSearchShare = 0.05f;
constexpr float kNarrowSearchShare = 0.35f;
constexpr float kLoudShare = 0.8f;
constexpr float kSilentEndRms = 0.0005f;
constexpr float kQuietAfterStartRms = 0.003f;
constexpr std::int64_t kWarmupBlock = 320;
constexpr std::int64_t kWarmupSpan = 3200;

std::int64_t wholeFrames(std::int64_t samples) { return samples / kFrame * kFrame; }

// The quietest frame boundary of one search around a nominal start.
struct QuietSearch {
  std::int64_t best = 0;
  float bestEnergy = std::numeric_limits<float>::max();
  float median = 0;
  bool counted = false;

  // The rule's verdict: the best candidate is at most `share` of the median energy.
  bool accepts(float share) const { return median > 0 ? bestEnergy <= share * median : bestEnergy <= 0; }
};

// Frames firstFrame...lastFrame whose boundary lies in (previous, latest]; the earliest of
// equally quiet frames wins.
QuietSearch searchQuietFrame(const ChunkLayout& layout, std::int64_t firstFrame, std::int64_t lastFrame,
                             std::int64_t previous, std::int64_t latest, std::int64_t fallback) {
  QuietSearch search;
  search.best = fallback;
  std::vector<float> energies;
  for (std::int64_t frame = firstFrame; frame <= lastFrame; ++frame) {
    const std::int64_t candidate = frame * kFrame;
    if (candidate <= previous || candidate > latest) continue;
    const float energy = layout.boundaryEnergyScore(candidate, kFrame);
    energies.push_back(energy);
    if (energy < search.bestEnergy) {
      search.bestEnergy = energy;
      search.best = candidate;
    }
  }
  if (energies.empty()) return search;
  search.counted = true;
  std::stable_sort(energies.begin(), energies.end());
  search.median = energies[energies.size() / 2];
  return search;
}

}  // namespace

ChunkLayout::ChunkLayout(const AudioSampleSource& sampleSource, std::int64_t totalSamples,
                         ChunkingOptions options)
    : sampleSource_(&sampleSource), totalSamples_(totalSamples), options_(options) {}

ChunkGeometry ChunkLayout::geometry(const WindowDecoderFacts& facts) const {
  const std::int64_t context = facts.melChunkContext ? options_.melContextSamples : 0;
  const std::int64_t raw = ASRConstants::maxModelSamples - context - ASRConstants::melHopSize;
  ChunkGeometry geometry;
  geometry.chunkSamples = wholeFrames(std::max(raw, kFrame));
  geometry.strideSamples = strideSamples(geometry.chunkSamples);
  geometry.melContextSamples = context;
  if (!facts.melChunkContext && facts.pauseAlignedChunks)
    geometry.warmupPrefixSamples = options_.noMelWarmupPrefixFrames * kFrame;
  return geometry;
}

std::int64_t ChunkLayout::strideSamples(std::int64_t chunkSamples) const {
  const auto requested = static_cast<std::int64_t>(options_.overlapSeconds * 16000.0);
  const std::int64_t overlap = wholeFrames(std::min(chunkSamples / 2, requested));
  return wholeFrames(std::max(chunkSamples - overlap, kFrame));
}

float ChunkLayout::meanSquareEnergy(std::int64_t from, std::int64_t to) const {
  return detail::meanSquareEnergy(*sampleSource_, totalSamples_, from, to);
}

float ChunkLayout::boundaryEnergyScore(std::int64_t centeredAt, std::int64_t halfWindowSamples) const {
  return meanSquareEnergy(centeredAt - halfWindowSamples, centeredAt + halfWindowSamples);
}

std::int64_t ChunkLayout::speechEndSamples() const {
  std::int64_t end = totalSamples_;
  if (end < 1) return end;
  while (true) {
    const std::int64_t blockStart = std::max<std::int64_t>(end - kFrame, 0);
    if (std::sqrt(meanSquareEnergy(blockStart, end)) >= kSilentEndRms) return end;
    // Audio silent throughout has no trailing silence to cut.
    if (end <= kFrame) return totalSamples_;
    end = blockStart;
  }
}

std::vector<ChunkStartDecision> ChunkLayout::regularChunkStarts(std::int64_t strideSamples) const {
  std::vector<ChunkStartDecision> starts{{0, false}};
  for (std::int64_t start = strideSamples; strideSamples > 0 && start < totalSamples_;
       start += strideSamples) {
    starts.push_back({start, false});
  }
  return starts;
}

std::vector<ChunkStartDecision> ChunkLayout::silenceAlignedChunkStarts(std::int64_t chunkSamples,
                                                                       std::int64_t strideSamples,
                                                                       bool canUseWarmupPrefix) const {
  std::vector<ChunkStartDecision> starts{{0, false}};
  if (strideSamples >= totalSamples_) return starts;
  std::int64_t previous = 0;
  const std::int64_t lastFrame = (totalSamples_ - 1) / kFrame;
  // Nominal starts follow the grid whatever the earlier chunks' actual starts were.
  for (std::int64_t nominal = strideSamples; nominal < totalSamples_; nominal += strideSamples) {
    const std::int64_t latest = previous + chunkSamples - kMinimumOverlap;
    const std::int64_t earliest = previous + kFrame;
    const std::int64_t nominalFrame = nominal / kFrame;
    const std::int64_t fallback = std::min(latest, std::max(nominalFrame * kFrame, earliest));

    std::int64_t start = fallback;
    bool warmup = false;
    const QuietSearch wide =
        searchQuietFrame(*this, std::max<std::int64_t>(1, nominalFrame - kWideSearchFrames),
                         std::min(nominalFrame + kWideSearchFrames, lastFrame), previous, latest, fallback);
    if (wide.counted && wide.accepts(kWideSearchShare)) {
      start = wide.best;
      if (canUseWarmupPrefix) {
        warmup = shouldUseWarmupPrefix(start);
        // A pause found early, with sound both at the nominal start and where the chunk
        // would end, would cut a word at the far seam: stay on the grid instead.
        if (wide.median > 0 && warmup && start < fallback &&
            start + chunkSamples - kMinimumOverlap < totalSamples_) {
          const float threshold = kLoudShare * wide.median;
          const float atFallback = boundaryEnergyScore(fallback, kFrame);
          const float atLateEnd = boundaryEnergyScore(start + chunkSamples - kMinimumOverlap, kFrame);
          if (atFallback > threshold && atLateEnd > threshold) {
            start = fallback;
            warmup = false;
          }
        }
      }
    } else {
      const QuietSearch narrow = searchQuietFrame(
          *this, std::max<std::int64_t>(1, nominalFrame - kNarrowSearchFrames),
          std::min(nominalFrame + kNarrowSearchFrames, lastFrame), previous, latest, fallback);
      start = narrow.counted && narrow.accepts(kNarrowSearchShare) ? narrow.best : fallback;
    }
    if (start <= previous) start = std::min(totalSamples_, previous + strideSamples);
    starts.push_back({start, warmup});
    previous = start;
  }
  return starts;
}

bool ChunkLayout::shouldUseWarmupPrefix(std::int64_t start) const {
  std::int64_t position = start;
  for (std::int64_t examined = 0; examined < kWarmupSpan;) {
    if (position >= totalSamples_) return true;
    const std::int64_t count = std::min(kWarmupBlock, totalSamples_ - position);
    if (std::sqrt(meanSquareEnergy(position, position + count)) >= kQuietAfterStartRms) return true;
    position += count;
    examined += count;
  }
  return false;
}

std::optional<ChunkWindowPlan> ChunkLayout::planChunkWindow(std::int64_t start, std::int64_t prefix,
                                                            std::int64_t melContextSamples,
                                                            std::int64_t chunkSamples,
                                                            std::optional<std::int64_t> speechEnd) const {
  const std::int64_t total = totalSamples_;
  // The chunk reaches the end of the recording: it is the last window of the stream, even
  // when reading back below makes it end (at the speech end) before the recording does.
  const bool reachesEnd = start + std::max(chunkSamples - prefix, kFrame) >= total;
  if (speechEnd && reachesEnd && start > 0) {
    // The last chunk re-reads earlier audio so that the model sees a full window of real
    // sound rather than appended zeros.
    const std::int64_t remaining = std::min(total, *speechEnd) - start;
    const std::int64_t room = (chunkSamples - remaining) / kFrame;
    const std::int64_t lookBack = std::min(room * kFrame, start / kFrame * kFrame);
    if (remaining > 0 && room >= 1 && lookBack > prefix) prefix = lookBack;
  }
  ChunkWindowPlan plan;
  plan.chunkEnd = start + std::max(chunkSamples - prefix, kFrame);
  plan.readEnd = std::min(plan.chunkEnd, total);
  if (speechEnd && plan.chunkEnd >= total) plan.readEnd = std::min(plan.readEnd, *speechEnd);
  if (start >= plan.readEnd) return std::nullopt;
  const std::int64_t context = prefix == 0 ? melContextSamples : 0;
  plan.readStart = start - std::max(prefix, context);
  plan.actualAudioFrames = detail::framesCovering(plan.readEnd - plan.readStart - context);
  plan.window.contextFrameAdjustment = context / kFrame;
  plan.window.isLastChunk = reachesEnd;
  // The window's frame 0 is its first sample read, context or prefix included.
  plan.window.globalFrameOffset = plan.readStart / kFrame;
  if (prefix > 0) {
    // Tokens of the earlier audio belong to the previous chunk.
    plan.window.emitTokensAfterGlobalFrame = start / kFrame;
    plan.window.initialTimeIndexOverride = 0;
  }
  return plan;
}

}  // namespace rivulet
