/*
 * Times pieces in two stages: weight peaks give each a rough position, then the energy envelope
 * gives its start and end. timePieces goes through the pieces in order and carries previousEnd
 * along, so each search begins where the last piece ended. joinPieces then merges the pieces of
 * one word. Peaks count steps of 20 ms and the envelope hops of 10 ms, so positions pass through
 * seconds between the two.
 */
#include "Rivulet/asr/paraformer/ParaformerTimestamps.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <string_view>

#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"

namespace rivulet::ParaformerTimestamps {
namespace {

constexpr std::string_view kWordStart = "\u2581";
// Slightly under 1, so a sum that rounding leaves just short of a whole token still fires.
constexpr float kPeakThreshold = 0.9999f;
constexpr double kSecondsPerPeakStep = 0.02;  // three steps per 60 ms encoder frame
constexpr double kEnvelopeHop = 0.01;

struct Run {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

std::vector<float> upsampled(const std::vector<float>& alphas) {
  std::vector<float> steps;
  steps.reserve(alphas.size() * 3 + 1);
  // The weight is repeated and not divided by three, so the steps sum to about three times the
  // token count; peaksFor scales that back.
  for (const float alpha : alphas) steps.insert(steps.end(), 3, alpha);
  steps.push_back(ParaformerConfig::cifTailThreshold);
  return steps;
}

std::vector<std::int64_t> peaksFor(std::size_t pieceCount, std::vector<float> steps) {
  std::vector<std::int64_t> peaks = cifWoHiddenFireIndices(steps, kPeakThreshold);
  // One peak more than pieces is wanted, since timePieces sets the last peak aside. Otherwise the
  // steps are scaled to sum to that count: 10 pieces and a sum of 30.45 give 11 / 30.45, about
  // 0.36. The second count may still differ, because a step fires at most once.
  if (peaks.size() == pieceCount + 1) return peaks;
  float sum = std::accumulate(steps.begin(), steps.end(), 0.0f);
  if (sum <= 1e-6f) sum = 1e-6f;
  const float scale = static_cast<float>(pieceCount + 1) / sum;
  for (float& step : steps) step *= scale;
  return cifWoHiddenFireIndices(steps, kPeakThreshold);
}

// The speech run of frames first..last (both included) nearest the peak frame.
std::optional<Run> nearestRun(const std::vector<float>& envelope, float threshold, std::int64_t first,
                              std::int64_t last, std::int64_t peakFrame) {
  std::optional<Run> best;
  std::int64_t bestDistance = 0;
  std::int64_t runStart = -1;
  // The step past last counts as silence, which closes a run that reaches the end of the range.
  for (std::int64_t i = first; i <= last + 1; ++i) {
    const bool speech = i <= last && envelope[static_cast<std::size_t>(i)] > threshold;
    if (speech && runStart < 0) runStart = i;
    if (speech || runStart < 0) continue;
    const Run run{runStart, i - 1};
    runStart = -1;
    // A run under three hops, 30 ms, is passed over, so a brief click cannot claim a piece.
    if (run.last - run.first + 1 < 3) continue;
    // Twice the distance from the run's middle to the peak, which keeps it a whole number: a run
    // from 10 to 15 with the peak at 12 gives 25 - 24 = 1. On a tie the earlier run stays.
    const std::int64_t distance = std::llabs(run.first + run.last - 2 * peakFrame);
    if (!best || distance < bestDistance) {
      best = run;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

std::vector<std::int64_t> cifWoHiddenFireIndices(const std::vector<float>& alphas, float threshold) {
  std::vector<std::int64_t> indices;
  float sum = 0.0f;
  for (std::size_t i = 0; i < alphas.size(); ++i) {
    sum += alphas[i];
    if (sum >= threshold) {
      indices.push_back(static_cast<std::int64_t>(i));
      // The surplus is kept: a sum of 2.3 fires once here and leaves 1.3, so the next index fires
      // even with a weight of 0.
      sum -= 1.0f;
    }
  }
  return indices;
}

std::vector<float> energyEnvelope(const std::vector<float>& audio, int sampleRate, double hopSec) {
  const std::size_t hop = static_cast<std::size_t>(std::max(1.0, std::floor(sampleRate * hopSec)));
  if (audio.size() <= hop) return {};
  std::vector<float> envelope;
  // Samples short of a full hop at the end are left out: at 160 per hop, 1000 samples give six
  // values.
  for (std::size_t start = 0; start + hop <= audio.size(); start += hop) {
    double squares = 0;
    for (std::size_t i = start; i < start + hop; ++i) squares += static_cast<double>(audio[i]) * audio[i];
    envelope.push_back(static_cast<float>(std::sqrt(squares / static_cast<double>(hop))));
  }
  return envelope;
}

std::vector<float> smooth(const std::vector<float>& values, int window) {
  const auto count = static_cast<std::int64_t>(values.size());
  if (window < 2 || window >= count) return values;
  const std::int64_t half = window / 2;
  std::vector<float> smoothed(values.size());
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t from = std::max<std::int64_t>(0, i - half);
    const std::int64_t to = std::min(count - 1, i + half);
    float sum = 0.0f;
    for (std::int64_t j = from; j <= to; ++j) sum += values[static_cast<std::size_t>(j)];
    // Dividing by the values really summed keeps the ends from being pulled down: with a window of
    // 3, the first value averages two.
    smoothed[static_cast<std::size_t>(i)] = sum / static_cast<float>(to - from + 1);
  }
  return smoothed;
}

float percentile(std::vector<float> values, double q) {
  if (values.empty()) return 0.0f;
  std::sort(values.begin(), values.end());
  const auto last = static_cast<std::int64_t>(values.size()) - 1;
  // The position is cut down, not interpolated: 10 values and q 0.5 give int(4.5) = 4, the lower
  // of the middle two.
  const auto index =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(q * static_cast<double>(last)), 0, last);
  return values[static_cast<std::size_t>(index)];
}

std::vector<TimedPiece> timePieces(const std::vector<std::string>& pieces, const std::vector<float>& alphas,
                                   const std::vector<float>& audio) {
  if (pieces.empty()) return {};
  const std::vector<std::int64_t> peaks = peaksFor(pieces.size(), upsampled(alphas));
  if (peaks.size() < 2) return {};
  std::vector<double> peakTimes;
  for (const std::int64_t peak : peaks) peakTimes.push_back(static_cast<double>(peak) * kSecondsPerPeakStep);
  // With too few peaks the trailing pieces get no time and are left out: 8 peaks for 10 pieces
  // time the first seven.
  const std::size_t n = std::min(peaks.size() - 1, pieces.size());

  std::vector<float> gaps;
  for (std::size_t k = 0; k + 1 < n; ++k) gaps.push_back(static_cast<float>(peakTimes[k + 1] - peakTimes[k]));
  // Stands in for the gap after the last piece, which is not measured to a next peak.
  const double typical = gaps.empty() ? 0.6 : 2.0 * percentile(gaps, 0.5);

  const double duration = static_cast<double>(audio.size()) / ParaformerConfig::sampleRate;
  const std::vector<float> envelope =
      smooth(energyEnvelope(audio, ParaformerConfig::sampleRate, kEnvelopeHop), 3);
  // The 10th percentile serves as the noise level, and speech must exceed 2.5 times that; the
  // lower limit keeps the threshold above zero when the quiet hops are all zero.
  const float threshold = envelope.empty() ? 1e-4f : std::max(2.5f * percentile(envelope, 0.1), 1e-4f);
  const auto frames = static_cast<std::int64_t>(envelope.size());

  std::vector<TimedPiece> timed;
  double previousEnd = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double s = peakTimes[k];
    const double g = k + 1 < n ? peakTimes[k + 1] - s : std::min(duration - s, std::max(typical, 0.4));
    // Reaches past the next peak, for speech that lags its weights: a peak at 1.0 s with a gap of
    // 0.4 s is searched up to 1.75 s.
    const double searchEnd = std::min(s + 1.5 * g + 0.15, duration);
    std::optional<Run> run;
    if (!envelope.empty() && previousEnd < searchEnd) {
      const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(previousEnd / kEnvelopeHop));
      const auto last =
          std::min(std::max(first, static_cast<std::int64_t>(searchEnd / kEnvelopeHop)), frames - 1);
      if (first < frames)
        run = nearestRun(envelope, threshold, first, last, static_cast<std::int64_t>(s / kEnvelopeHop));
    }
    TimedPiece piece{pieces[k], previousEnd, 0};
    if (run) {
      piece.start = static_cast<double>(run->first) * kEnvelopeHop;
      piece.end = static_cast<double>(run->last) * kEnvelopeHop;
    } else {
      // Without a run the piece follows straight on the previous one for the length of its gap.
      // The 0.1 s minimum also covers a last peak beyond the audio, where g is negative.
      piece.end = std::min(previousEnd + (g > 0.1 ? g : 0.1), duration);
    }
    previousEnd = piece.end;
    timed.push_back(std::move(piece));
  }
  return timed;
}

std::vector<TimestampedSegment> joinPieces(const std::vector<TimedPiece>& pieces) {
  std::vector<TimestampedSegment> segments;
  for (std::size_t i = 0; i < pieces.size();) {
    std::string text = pieces[i].piece;
    const double start = pieces[i].start;
    double end = pieces[i].end;
    ++i;
    // Testing the joined text lets chains grow: "ab@@", "cd@@", "ef" become "abcdef", from the
    // first one's start to the last one's end. A final "@@" with nothing after it is just removed.
    while (text.ends_with("@@")) {
      text.resize(text.size() - 2);
      if (i >= pieces.size()) break;
      std::string_view next = pieces[i].piece;
      if (next.starts_with(kWordStart)) next.remove_prefix(kWordStart.size());
      text += next;
      end = pieces[i].end;
      ++i;
    }
    if (text.starts_with(kWordStart)) text.erase(0, kWordStart.size());
    // The index has already moved on, so skipping an empty text cannot stall the loop.
    if (text.empty()) continue;
    segments.push_back({std::max(start, 0.0), end, std::move(text)});
  }
  return segments;
}

std::vector<TimestampedSegment> segments(const std::vector<std::string>& pieces,
                                         const std::vector<float>& alphas, const std::vector<float>& audio) {
  return joinPieces(timePieces(pieces, alphas, audio));
}

}  // namespace rivulet::ParaformerTimestamps
