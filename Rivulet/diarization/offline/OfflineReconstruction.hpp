// Turns per-chunk speaker activity and the clusters of the chunks' local speakers back into
// one timeline: every chunk frame is laid on one global frame grid, the grid decides how many
// speakers talk per frame and which clusters they are (the most active ones), optional
// re-embedding settles one-speaker stretches no cluster voted for, and frame labels become
// timed segments that are merged across small gaps, filtered by length and, optionally,
// made non-overlapping. Cluster c is speaker "S<c + 1>". A value; calls are independent.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/diarization/TimedSpeakerSegment.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizerConfig.hpp"
#include "Rivulet/diarization/offline/SegmentationOutput.hpp"

namespace rivulet {

class OfflineReconstruction {
 public:
  // A fresh embedding of [start, end) seconds of the recording, or none when it failed.
  using SpanEmbedder = std::function<std::optional<std::vector<float>>(double start, double end)>;

  explicit OfflineReconstruction(OfflineDiarizerConfig config) : config_(std::move(config)) {}

  // hardClusters: per chunk, the cluster of each local speaker (negative: unassigned).
  // centroids: one per cluster, in the span embeddings' space; a segment carries its
  // cluster's centroid as its embedding. recordingSeconds: the recording's duration, past
  // which the last window is only padding; segments are cut there (before the length
  // filter), and none starts there.
  std::vector<TimedSpeakerSegment> buildSegments(const SegmentationOutput& segmentation,
                                                 const std::vector<std::vector<std::int64_t>>& hardClusters,
                                                 const std::vector<std::vector<double>>& centroids,
                                                 const SpanEmbedder& spanEmbedder = {},
                                                 std::optional<double> recordingSeconds = std::nullopt) const;

  // The mean embedding of each speaker's segments; segments of one speaker whose embedding
  // length differs from that speaker's first are left out.
  static std::map<std::string, std::vector<float>> buildSpeakerDatabase(
      const std::vector<TimedSpeakerSegment>& segments);

  // Same-speaker neighbours in start order whose gap is at most the threshold become one
  // (quality weighted by length).
  static std::vector<TimedSpeakerSegment> mergeSegments(std::vector<TimedSpeakerSegment> segments,
                                                        double gapThreshold);

 private:
  std::vector<TimedSpeakerSegment> sanitize(std::vector<TimedSpeakerSegment> segments) const;
  std::vector<TimedSpeakerSegment> excludeOverlaps(const std::vector<TimedSpeakerSegment>& segments) const;

  OfflineDiarizerConfig config_;
};

}  // namespace rivulet
