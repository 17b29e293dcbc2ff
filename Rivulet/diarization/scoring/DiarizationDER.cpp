/*
 * Turns both segment lists into per-frame speaker flags, pairs the speakers and counts the errors
 * frame by frame. compute checks its input, numbers the labels, sizes one grid for both sides and
 * fills it through frameOf. Shared frames become costs for the Hungarian solver, whose assignment
 * gives the speaker mapping. The mapping is chosen on all frames, while the error counts leave out
 * those the collar masks. Counts stay whole frames until the end, when they are turned into
 * seconds.
 */
#include "Rivulet/diarization/scoring/DiarizationDER.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/HungarianAssignment.hpp"

namespace rivulet::DiarizationDER {
namespace {

// Grids larger than this many speaker-frame flags are refused instead of exhausting memory.
constexpr double kMaxGridCells = 1u << 30;

// Speakers as dense indices, so that grids and matrices can be addressed by number. ofSegment runs
// parallel to the segment list it was built from.
struct Labels {
  std::vector<std::string> names;
  std::vector<std::size_t> ofSegment;  // speaker index of each segment
};

// Segments of speakers A, B, A give names {A, B} and ofSegment {0, 1, 0}.
Labels numberLabels(const std::vector<DERSpeakerSegment>& segments) {
  Labels labels;
  std::unordered_map<std::string, std::size_t> index;
  for (const auto& segment : segments) {
    // emplace leaves an existing entry alone, so a repeated speaker keeps the index of its first
    // appearance.
    const auto [at, added] = index.emplace(segment.speaker, labels.names.size());
    if (added) labels.names.push_back(segment.speaker);
    labels.ofSegment.push_back(at->second);
  }
  return labels;
}

// Runs before any frame arithmetic, since an infinite end would make the grid size infinite and a
// NaN would slip through the comparisons.
void checkInput(const std::vector<DERSpeakerSegment>& segments, const char* which) {
  for (const auto& segment : segments) {
    if (!std::isfinite(segment.start) || !std::isfinite(segment.end))
      throw DiarizerError::processingFailed(std::string("a ") + which + " segment of speaker \"" +
                                            segment.speaker + "\" has a time that is not finite");
  }
}

// One flag per (frame, speaker), row-major by frame.
std::vector<char> activity(const std::vector<DERSpeakerSegment>& segments, const Labels& labels,
                           long long frames, double frameStep) {
  const std::size_t speakers = labels.names.size();
  std::vector<char> grid(static_cast<std::size_t>(frames) * speakers, 0);
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const auto& segment = segments[s];
    // A segment that is empty or runs backwards sets no flags, though its speaker still has a
    // column.
    if (!(segment.start < segment.end)) continue;
    // Both ends are clamped to the grid, so a segment starting before zero loses only its negative
    // part. At a step of 0.5 s, a segment from 1.0 to 2.5 sets frames 2, 3 and 4. Overlapping
    // segments of one speaker set the same flag once.
    const long long from = std::max(frameOf(segment.start, frameStep), 0LL);
    const long long to = std::min(frameOf(segment.end, frameStep), frames);
    for (long long f = from; f < to; ++f)
      grid[static_cast<std::size_t>(f) * speakers + labels.ofSegment[s]] = 1;
  }
  return grid;
}

// One flag per frame, 1 where the frame is scored. Reference boundaries alone create gaps;
// hypothesis boundaries have no influence.
std::vector<char> collarMask(const std::vector<DERSpeakerSegment>& ref, long long frames, double frameStep,
                             double collar) {
  std::vector<char> scored(static_cast<std::size_t>(frames), 1);
  if (!(collar > 0)) return scored;
  const double half = collar * 0.5;
  const auto exclude = [&](double t) {
    // Clamped to the grid before converting: a collar or time far beyond it (1e300 s)
    // has no integer frame.
    const auto gridFrame = [&](double frame) {
      return static_cast<long long>(std::clamp(frame, 0.0, static_cast<double>(frames)));
    };
    // Rounded outwards on both sides, unlike frameOf. With a step of 0.5 s, a collar of 1.0 s and
    // a boundary at 2.2 s, 1.7 / 0.5 goes down to 3 and 2.7 / 0.5 goes up to 6, which excludes
    // frames 3, 4 and 5.
    const long long from = gridFrame(std::floor((t - half) / frameStep));
    const long long to = gridFrame(std::ceil((half + t) / frameStep));
    for (long long f = from; f < to; ++f) scored[static_cast<std::size_t>(f)] = 0;
  };
  for (const auto& segment : ref) {
    if (!(segment.start < segment.end)) continue;
    exclude(segment.start);
    exclude(segment.end);
  }
  return scored;
}

}  // namespace

long long frameOf(double seconds, double frameStep) {
  // Saturated: a time too far out for a 64-bit frame number lies beyond every grid anyway.
  constexpr double kLimit = 9.0e18;
  // Subtracting a half and rounding up sends exact halves down: at a step of 0.5, 1.25 s gives
  // ceil(2.0) = 2, while 1.3 s gives ceil(2.1) = 3.
  const double frame = std::ceil(seconds / frameStep - 0.5);
  // Tested before the clamp, which would pass a NaN on to an integer conversion with no defined
  // result.
  if (std::isnan(frame)) return 0;
  return static_cast<long long>(std::clamp(frame, -kLimit, kLimit));
}

DERResult compute(const std::vector<DERSpeakerSegment>& ref, const std::vector<DERSpeakerSegment>& hyp,
                  double frameStep, double collar) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(frameStep > 0) || !std::isfinite(frameStep))
    throw DiarizerError::processingFailed("the frame step must be a positive number of seconds");
  if (!(collar >= 0) || !std::isfinite(collar))
    throw DiarizerError::processingFailed("the collar must be zero or more seconds");
  checkInput(ref, "reference");
  checkInput(hyp, "hypothesis");

  const Labels refLabels = numberLabels(ref);
  const Labels hypLabels = numberLabels(hyp);
  double maxEnd = 0;
  for (const auto* list : {&ref, &hyp}) {
    for (const auto& segment : *list) maxEnd = std::max(maxEnd, segment.end);
  }
  // Comes after the checks, so bad settings throw even when there is nothing to score.
  if (ref.empty() && hyp.empty()) return {};
  const std::size_t refSpeakers = refLabels.names.size();
  const std::size_t hypSpeakers = hypLabels.names.size();
  // The extra frame keeps the grid longer than the frame number of the latest end. As maxEnd
  // starts at 0, there is at least one frame even when all times are negative.
  const double frameCount = std::ceil(maxEnd / frameStep) + 1;
  // Compared as doubles before the conversion to an integer, so a huge or infinite count is
  // refused here. Two reference and three hypothesis speakers count as max(6, 5) = 6 cells per
  // frame; the sum matters when one side has no speakers and the product is 0.
  if (frameCount *
          static_cast<double>(std::max<std::size_t>(refSpeakers * hypSpeakers, refSpeakers + hypSpeakers)) >
      kMaxGridCells)
    throw DiarizerError::processingFailed("the recording is too long to score at this frame step");
  const auto frames = static_cast<long long>(frameCount);

  const std::vector<char> refActive = activity(ref, refLabels, frames, frameStep);
  const std::vector<char> hypActive = activity(hyp, hypLabels, frames, frameStep);

  // Frames in which each hypothesis speaker (row) and reference speaker (column) both speak.
  std::vector<std::int64_t> overlap(hypSpeakers * refSpeakers, 0);
  // Counts over the whole grid, including frames the collar later excludes from the error.
  for (long long f = 0; f < frames; ++f) {
    // data() rather than [], which is undefined on the empty grid of a side with no speaker.
    const char* h = hypActive.data() + static_cast<std::size_t>(f) * hypSpeakers;
    const char* r = refActive.data() + static_cast<std::size_t>(f) * refSpeakers;
    for (std::size_t i = 0; i < hypSpeakers; ++i) {
      if (!h[i]) continue;
      for (std::size_t j = 0; j < refSpeakers; ++j) overlap[i * refSpeakers + j] += r[j];
    }
  }

  // Most shared frames as least cost; padding rows and columns cost the maximum.
  const std::size_t n = std::max(hypSpeakers, refSpeakers);
  const std::int64_t most = overlap.empty() ? 0 : *std::max_element(overlap.begin(), overlap.end());
  // The solver takes a square matrix. If hypothesis speakers 0 and 1 share 30 and 50 frames with
  // the only reference speaker, the costs are {20, 50} and {0, 50}; giving the reference to
  // speaker 1 costs 50 in total instead of 70.
  std::vector<std::int64_t> costs(n * n, most);
  for (std::size_t i = 0; i < hypSpeakers; ++i) {
    for (std::size_t j = 0; j < refSpeakers; ++j) costs[i * n + j] = most - overlap[i * refSpeakers + j];
  }
  const std::vector<std::int64_t> assignment =
      HungarianAssignment::solve(costs, static_cast<std::int64_t>(n));
  std::vector<long long> matched(hypSpeakers, -1);
  DERResult result;
  for (std::size_t i = 0; i < hypSpeakers; ++i) {
    const std::int64_t j = assignment[i];
    // A padding column means no reference speaker was left, and a pair without shared frames is no
    // real match. Both stay at -1 and out of the mapping.
    if (j < static_cast<std::int64_t>(refSpeakers) &&
        overlap[i * refSpeakers + static_cast<std::size_t>(j)] > 0) {
      matched[i] = j;
      result.mapping[hypLabels.names[i]] = refLabels.names[static_cast<std::size_t>(j)];
    }
  }

  const std::vector<char> scored = collarMask(ref, frames, frameStep, collar);
  std::int64_t miss = 0, falseAlarm = 0, confusion = 0, refFrames = 0;
  for (long long f = 0; f < frames; ++f) {
    if (!scored[static_cast<std::size_t>(f)]) continue;
    // data() rather than [], which is undefined on the empty grid of a side with no speaker.
    const char* h = hypActive.data() + static_cast<std::size_t>(f) * hypSpeakers;
    const char* r = refActive.data() + static_cast<std::size_t>(f) * refSpeakers;
    // Reference speakers, hypothesis speakers and correctly mapped speakers active in this frame.
    std::int64_t l = 0, k = 0, correct = 0;
    for (std::size_t j = 0; j < refSpeakers; ++j) l += r[j];
    for (std::size_t i = 0; i < hypSpeakers; ++i) {
      if (!h[i]) continue;
      ++k;
      if (matched[i] >= 0 && r[static_cast<std::size_t>(matched[i])]) ++correct;
    }
    miss += std::max<std::int64_t>(l - k, 0);
    falseAlarm += std::max<std::int64_t>(k - l, 0);
    // The mapping is one-to-one, so correct cannot exceed either count and this term is never
    // negative. With two reference speakers and one wrongly mapped hypothesis speaker, the frame
    // adds one miss and one confusion.
    confusion += std::min(k, l) - correct;
    refFrames += l;
  }
  result.miss = static_cast<double>(miss) * frameStep;
  result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
  result.confusion = static_cast<double>(confusion) * frameStep;
  result.totalRefSpeech = static_cast<double>(refFrames) * frameStep;
  // 10 missed, 30 false-alarm and 20 confused frames against 100 reference frames give 0.6.
  // Without scored reference speech the rate is 0 even if there are false alarms, which remain
  // visible in their own field.
  result.der = result.totalRefSpeech > 0
                   ? (result.confusion + (result.falseAlarm + result.miss)) / result.totalRefSpeech
                   : 0.0;
  return result;
}

}  // namespace rivulet::DiarizationDER
