/*
 * Votes from overlapping windows are summed per frame and cluster, thresholded into a set of
 * active clusters per frame, and swept once in time order to open and close segments.
 * buildSegments holds the whole path in local tables indexed by global frame and then cluster. It
 * ends by passing its raw segments through mergeSegments, then sanitize, which calls
 * excludeOverlaps when exclusive output is configured. That order matters: merging comes before
 * the length filter, so short pieces can join into one that survives it, and the overlap pass
 * relies on start order. buildSpeakerDatabase works apart from this path, on finished segments.
 */
#include "Rivulet/diarization/offline/OfflineReconstruction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sstream>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/diarization/offline/ZeroVoteReembedder.hpp"

namespace rivulet {
namespace {

std::string speakerName(std::int64_t cluster) { return "S" + std::to_string(cluster + 1); }

// Stable, so segments with equal starts keep the order they came in and the result is repeatable.
void sortByStart(std::vector<TimedSpeakerSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const auto& a, const auto& b) { return a.startTimeSeconds() < b.startTimeSeconds(); });
}

// One cluster's open stretch: times in seconds, and the per-frame scores whose mean becomes the
// segment's quality. frameCount starts at 1 when a stretch opens, so that mean never divides by
// zero.
struct Accumulator {
  double start = 0;
  double end = 0;
  double scoreSum = 0;
  std::int64_t frameCount = 0;
};

}  // namespace

std::vector<TimedSpeakerSegment> OfflineReconstruction::buildSegments(
    const SegmentationOutput& segmentation, const std::vector<std::vector<std::int64_t>>& hardClusters,
    const std::vector<std::vector<double>>& centroids, const SpanEmbedder& spanEmbedder,
    std::optional<double> recordingSeconds) const {
  const AppLogger logger("OfflineReconstruction");
  const double frame = segmentation.frameDuration;
  // Written as !(frame > 0) so that a NaN duration is turned away along with zero and negative
  // ones; frame is a divisor below.
  if (segmentation.numChunks < 1 || segmentation.numFrames < 1 || !(frame > 0)) return {};
  const auto clusterCount = static_cast<std::int64_t>(centroids.size());
  // At least one column even without centroids: local speakers labelled 0 still yield segments for
  // S1, with an empty embedding.
  const std::int64_t k = std::max<std::int64_t>(1, clusterCount);
  // A chunk without a stored offset is placed as if windows followed each other without overlap:
  // with 10 s windows, chunk 3 starts at 30 s.
  const auto offsetOf = [&](std::int64_t chunk) {
    return chunk < static_cast<std::int64_t>(segmentation.chunkOffsets.size())
               ? segmentation.chunkOffsets[chunk]
               : static_cast<double>(chunk) * config_.segmentation.windowDurationSeconds;
  };
  double end = 0;
  for (std::int64_t c = 0; c < segmentation.numChunks; ++c)
    end = std::max(end, offsetOf(c) + static_cast<double>(segmentation.numFrames) * frame);
  const auto frames = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(end / frame)));

  std::vector<std::vector<double>> activationSums(frames, std::vector<double>(k, 0.0));
  std::vector<std::vector<std::int64_t>> activationCounts(frames, std::vector<std::int64_t>(k, 0));
  std::vector<double> speechSums(frames, 0.0);
  std::vector<std::int64_t> contributions(frames, 0);
  std::vector<double> maxima(k);
  const auto chunks = std::min<std::int64_t>(segmentation.numChunks, segmentation.speakerWeights.size());
  for (std::int64_t c = 0; c < chunks; ++c) {
    const auto& chunk = segmentation.speakerWeights[c];
    if (chunk.empty()) continue;
    // Chunks beyond hardClusters get the unassigned label throughout. They cast no cluster votes,
    // but their activity still counts towards how many speakers talk.
    const std::vector<std::int64_t> labels = c < static_cast<std::int64_t>(hardClusters.size())
                                                 ? hardClusters[c]
                                                 : std::vector<std::int64_t>(segmentation.numSpeakers, -2);
    const double offset = offsetOf(c);
    for (std::size_t f = 0; f < chunk.size(); ++f) {
      const auto& activations = chunk[f];
      // The nearest global frame: with 0.02 s frames, local frame 3 of a chunk at 1.0 s lands on
      // frame 53. The clamp keeps rounding at the end of the grid, or a chunk with more rows than
      // numFrames, inside the tables.
      const auto g = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::round((offset + frame * static_cast<double>(f)) / frame)), 0,
          frames - 1);
      std::fill(maxima.begin(), maxima.end(), 0.0);
      const std::size_t local = std::min(labels.size(), activations.size());
      for (std::size_t s = 0; s < local; ++s) {
        const auto cluster = labels[s];
        if (cluster < 0 || cluster >= k) continue;
        // Local speakers of one window that share a cluster vote once, with the stronger value:
        // 0.9 and 0.4 give 0.9, not 1.3. Otherwise a speaker split in two by segmentation would
        // outrank the others.
        maxima[cluster] = std::max(maxima[cluster], static_cast<double>(activations[s]));
      }
      double speech = 0;
      // Unassigned local speakers are included here, so a frame can have a speaker count above
      // zero and no cluster votes.
      for (const float a : activations) speech += a;
      speechSums[g] += speech;
      contributions[g] += 1;
      for (std::int64_t cluster = 0; cluster < k; ++cluster) {
        if (maxima[cluster] > 0) {
          activationSums[g][cluster] += maxima[cluster];
          activationCounts[g][cluster] += 1;
        }
      }
    }
  }

  std::vector<std::vector<double>> averages(frames, std::vector<double>(k, 0.0));
  std::vector<std::int64_t> speakerCounts(frames, 0);
  std::vector<std::vector<std::int64_t>> frameClusters(frames);
  std::map<std::int64_t, std::int64_t> histogram;
  // Never more than k, so the resize of the ranking below only ever shortens it.
  const std::int64_t countLimit = std::min(segmentation.numSpeakers, k);
  for (std::int64_t g = 0; g < frames; ++g) {
    // The mean is over the windows that voted for the cluster, not those covering the frame. It
    // feeds segment quality only; ranking uses the sums, so 0.5 from two windows beats 0.8 from
    // one.
    for (std::int64_t cluster = 0; cluster < k; ++cluster)
      if (activationCounts[g][cluster] > 0)
        averages[g][cluster] = activationSums[g][cluster] / static_cast<double>(activationCounts[g][cluster]);
    if (contributions[g] == 0) continue;
    const double mean = speechSums[g] / static_cast<double>(contributions[g]);
    // Windows summing to 1.6 and 1.0 average 1.3, hence one speaker. In the default rounding mode
    // halves go to the even number: 0.5 gives 0 and 1.5 gives 2.
    speakerCounts[g] =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::nearbyint(mean)), 0, countLimit);
    ++histogram[speakerCounts[g]];
    if (speakerCounts[g] > 0) {
      std::vector<std::int64_t> order(k);
      std::iota(order.begin(), order.end(), 0);
      // Ties keep the lower cluster index. A frame without votes therefore falls to cluster 0
      // first, a placeholder that the re-embedding step below may replace.
      std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return activationSums[g][a] > activationSums[g][b];
      });
      order.resize(speakerCounts[g]);
      frameClusters[g] = std::move(order);
    }
  }
  if (!histogram.empty()) {
    std::ostringstream text;
    for (auto it = histogram.begin(); it != histogram.end(); ++it)
      text << (it == histogram.begin() ? "" : ", ") << it->first << ":" << it->second;
    logger.debug("Speaker-count histogram " + text.str());
  }

  if (clusterCount > 0 && config_.zeroVoteReembed.enabled && spanEmbedder) {
    const auto runs = ZeroVoteReembedder::detectRuns(speakerCounts, activationSums, frame,
                                                     config_.zeroVoteReembed.minDurationSeconds);
    for (const auto& [first, last] : runs) {
      const double s = static_cast<double>(first) * frame;
      const double e = static_cast<double>(last) * frame;
      const auto embedding = spanEmbedder(s, e);
      const auto chosen = embedding ? ZeroVoteReembedder::assignment(*embedding, centroids) : std::nullopt;
      const std::string span =
          "Zero-vote re-embed [" + fixedDecimals(s, 2) + "s–" + fixedDecimals(e, 2) + "s]: ";
      if (!chosen) {
        logger.warning(span + "embedding failed; keeping tie-break assignment");
        continue;
      }
      // The run is half-open, matching the span embedded above. The averages are left alone, so
      // frames without votes add 0 to their segment's quality.
      for (std::int64_t g = first; g < last; ++g) frameClusters[g] = {chosen->clusterIndex};
      std::ostringstream cosines;
      for (std::size_t i = 0; i < chosen->similarities.size(); ++i) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", chosen->similarities[i]);
        cosines << (i == 0 ? "" : ", ") << buffer;
      }
      logger.info(span + "assigned " + speakerName(chosen->clusterIndex) + " (cosines [" + cosines.str() +
                  "])");
    }
  }

  std::vector<TimedSpeakerSegment> segments;
  const double recordingEnd = recordingSeconds.value_or(std::numeric_limits<double>::infinity());
  // Cuts at the recording's end before narrowing to float. Quality still averages the scores of
  // the whole stretch, including frames past the cut.
  const auto emit = [&](std::int64_t cluster, const Accumulator& open) {
    // The last window runs on past the recording in zeros, which may still be scored as
    // speech; nothing of that belongs in a segment.
    if (open.start >= recordingEnd) return;
    std::vector<float> embedding;
    if (cluster >= 0 && cluster < clusterCount)
      embedding.assign(centroids[cluster].begin(), centroids[cluster].end());
    else if (!centroids.empty())
      embedding.assign(centroids.front().size(), 0.0F);
    const double quality = std::clamp(open.scoreSum / static_cast<double>(open.frameCount), 0.0, 1.0);
    segments.emplace_back(speakerName(cluster), std::move(embedding), static_cast<float>(open.start),
                          static_cast<float>(std::min(open.end, recordingEnd)), static_cast<float>(quality));
  };
  std::map<std::int64_t, Accumulator> open;
  for (std::int64_t m = 0; m < frames; ++m) {
    const double t = static_cast<double>(m) * frame;
    const auto& active = frameClusters[m];
    // Stretches whose cluster fell silent close before this frame's clusters are opened or
    // extended. With 0.5 s frames, a cluster active in frames 2 and 3 opens at 1.0 s and closes at
    // 2.0 s when frame 4 lacks it; scores 0.8 and 0.6 give quality 0.7.
    for (auto it = open.begin(); it != open.end();) {
      if (std::find(active.begin(), active.end(), it->first) != active.end()) {
        ++it;
        continue;
      }
      if (it->second.start < t) {
        Accumulator closed = it->second;
        closed.end = t;
        emit(it->first, closed);
      }
      it = open.erase(it);
    }
    for (const auto cluster : active) {
      const double e = cluster >= 0 && cluster < k ? averages[m][cluster] : 0.0;
      auto found = open.find(cluster);
      if (found != open.end()) {
        found->second.end = t + frame;
        found->second.scoreSum += e;
        found->second.frameCount += 1;
      } else {
        open[cluster] = {t, t + frame, e, 1};
      }
    }
  }
  // Clusters still active in the last frame were not closed by the sweep.
  for (const auto& [cluster, accumulator] : open)
    if (accumulator.start < accumulator.end) emit(cluster, accumulator);

  const double gap =
      std::max(config_.postProcessing.minGapDurationSeconds, config_.segmentation.minDurationOff);
  return sanitize(mergeSegments(std::move(segments), gap));
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::mergeSegments(
    std::vector<TimedSpeakerSegment> segments, double gapThreshold) {
  if (segments.empty()) return {};
  sortByStart(segments);
  std::vector<TimedSpeakerSegment> merged;
  TimedSpeakerSegment current = segments.front();
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const auto& next = segments[i];
    const double gap =
        static_cast<double>(next.startTimeSeconds()) - static_cast<double>(current.endTimeSeconds());
    // Only direct neighbours in start order are compared, so another speaker's segment between two
    // of the same speaker keeps them apart, however small the gap. Overlap gives a negative gap
    // and merges too.
    if (next.speakerId() == current.speakerId() && gap <= gapThreshold) {
      const double l1 = current.durationSeconds();
      const double l2 = next.durationSeconds();
      // 2 s at 0.9 and 1 s at 0.6 give 0.8. Two zero-length segments take the plain mean instead
      // of dividing by zero.
      const double quality = l1 + l2 > 0
                                 ? (l1 * current.qualityScore() + l2 * next.qualityScore()) / (l1 + l2)
                                 : (static_cast<double>(current.qualityScore()) + next.qualityScore()) * 0.5;
      current = TimedSpeakerSegment(current.speakerId(), current.embedding(), current.startTimeSeconds(),
                                    std::max(current.endTimeSeconds(), next.endTimeSeconds()),
                                    static_cast<float>(std::clamp(quality, 0.0, 1.0)));
    } else {
      merged.push_back(current);
      current = next;
    }
  }
  merged.push_back(current);
  return merged;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::sanitize(
    std::vector<TimedSpeakerSegment> segments) const {
  sortByStart(segments);
  // The stricter of the two minimums applies, held as float like the segment times it is compared
  // with.
  const float shortest = std::max(static_cast<float>(config_.embedding.minSegmentDurationSeconds),
                                  static_cast<float>(config_.segmentation.minDurationOn));
  std::vector<TimedSpeakerSegment> kept;
  for (auto& segment : segments)
    if (segment.endTimeSeconds() - segment.startTimeSeconds() >= shortest) kept.push_back(std::move(segment));
  return config_.postProcessing.exclusiveSegments ? excludeOverlaps(kept) : kept;
}

std::vector<TimedSpeakerSegment> OfflineReconstruction::excludeOverlaps(
    const std::vector<TimedSpeakerSegment>& segments) const {
  std::vector<TimedSpeakerSegment> out;
  const double minimum = config_.embedding.minSegmentDurationSeconds;
  for (const auto& s : segments) {
    const double start = s.startTimeSeconds();
    const double end = s.endTimeSeconds();
    // The earlier segment keeps its full span and the later one loses its beginning. Each kept
    // segment ends after the one before, so the last end is also the furthest.
    const double l = out.empty() ? start : std::max(start, static_cast<double>(out.back().endTimeSeconds()));
    if (end <= l || end - l < minimum) continue;
    // Quality shrinks with the share that remains: 4–8 s at 0.8 after a segment ending at 5 s
    // becomes 5–8 s at 0.6.
    const double r = end - start > 0 ? (end - l) / (end - start) : 1.0;
    const double quality = std::max(0.0, std::min(r * s.qualityScore(), 1.0));
    out.emplace_back(s.speakerId(), s.embedding(), static_cast<float>(l), s.endTimeSeconds(),
                     static_cast<float>(quality));
  }
  return out;
}

std::map<std::string, std::vector<float>> OfflineReconstruction::buildSpeakerDatabase(
    const std::vector<TimedSpeakerSegment>& segments) {
  std::map<std::string, std::vector<float>> sums;
  std::map<std::string, int> counts;
  for (const auto& segment : segments) {
    auto [it, inserted] = sums.try_emplace(segment.speakerId(), segment.embedding());
    if (!inserted) {
      // Skipping here also skips the count, so the divisor matches the embeddings actually summed.
      // Each segment weighs the same, whatever its length.
      if (it->second.size() != segment.embedding().size()) continue;
      for (std::size_t i = 0; i < it->second.size(); ++i) it->second[i] += segment.embedding()[i];
    }
    ++counts[segment.speakerId()];
  }
  for (auto& [speaker, sum] : sums) {
    const float scale = 1.0F / static_cast<float>(counts[speaker]);
    for (auto& value : sum) value *= scale;
  }
  return sums;
}

}  // namespace rivulet
