/*
 * Shifts segments in time, formats them as lines, compares word lists and merges several results
 * into one. Both shift functions go through one helper that takes the same offset in samples and
 * in seconds, at 16000 samples per second. The prefix and suffix functions cut the second list at
 * the same point. The merge copies segment times unchanged, so its inputs must already share one
 * time line.
 */
#include "Susurra/results/TranscriptionUtilities.hpp"

#include <algorithm>
#include <cstdio>

#include "Susurra/core/StringExtensions.hpp"

namespace susurra::TranscriptionUtilities {
namespace {

// Works on a copy, so the caller's segment stays as it was. The two offsets must describe the same
// shift, because seek counts samples while the times are in seconds. Word times move with the
// segment, or they would fall outside its span.
TranscriptionSegment shifted(const TranscriptionSegment& segment, std::int64_t samples, float seconds) {
  TranscriptionSegment copy = segment;
  copy.seek += samples;
  copy.start += seconds;
  copy.end += seconds;
  if (copy.words) {
    for (auto& word : *copy.words) {
      word.start += seconds;
      word.end += seconds;
    }
  }
  return copy;
}

std::string twoDecimals(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime) {
  // The cast drops any fraction of a sample. A seekTime of 1.5 adds 24000 to seek and 1.5 to the
  // times.
  return shifted(segment, static_cast<std::int64_t>(seekTime * 16000.0f), seekTime);
}

TranscriptionSegment updateSegmentTimingsByIndex(const TranscriptionSegment& segment,
                                                 std::int64_t seekOffsetIndex) {
  // The inverse conversion: an index of 8000 adds 8000 to seek and 0.5 seconds to the times.
  return shifted(segment, seekOffsetIndex, static_cast<float>(seekOffsetIndex) / 16000.0f);
}

std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments,
                                        bool withTimestamps) {
  std::vector<std::string> lines;
  for (const auto& s : segments) {
    lines.push_back(withTimestamps ? "[" + twoDecimals(s.start) + " --> " + twoDecimals(s.end) + "] " + s.text
                                   : s.text);
  }
  return lines;
}

// Compares the words pairwise after normalized() and stops at the first mismatch or at the end of
// the shorter list. The words returned come from second, with its spelling and timings. For a b c
// against a b d e the result is a b.
std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& first,
                                                const std::vector<WordTiming>& second) {
  std::size_t n = 0;
  std::size_t limit = std::min(first.size(), second.size());
  while (n < limit && normalized(first[n].word) == normalized(second[n].word)) ++n;
  return {second.begin(), second.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& first,
                                                   const std::vector<WordTiming>& second) {
  // The prefix length is also the index in second where the lists part, so prefix and suffix
  // together give back second in full. For a b c against a b d e, k is 2 and the result is d e.
  std::size_t k = findLongestCommonPrefix(first, second).size();
  return {second.begin() + static_cast<std::ptrdiff_t>(k), second.end()};
}

std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords) {
  std::string text;
  // Confirmed words replace the joined texts and are appended without a separator, so they must
  // carry their own spacing. A list that is present but empty gives an empty text. The segments
  // still come from the results either way.
  if (confirmedWords) {
    for (const auto& word : *confirmedWords) text += word.word;
  } else {
    // A null result adds no text but keeps its separator: "a", null, "b" becomes "a", two spaces,
    // "b".
    for (std::size_t i = 0; i < results.size(); ++i)
      text += (i ? " " : "") + (results[i] ? results[i]->text() : "");
  }
  std::vector<std::shared_ptr<TranscriptionResult>> valid;
  for (const auto& result : results) {
    if (result) valid.push_back(result);
  }
  std::vector<TranscriptionSegment> segments;
  for (const auto& result : valid) {
    for (auto segment : result->segments()) {
      // The id is the count of segments merged so far, read before the push. segments() returns a
      // copy, so the source results keep their own ids.
      segment.id = static_cast<std::int64_t>(segments.size());
      segments.push_back(std::move(segment));
    }
  }
  std::string language = valid.empty() ? "en" : valid.front()->language();

  TranscriptionTimings merged;
  std::vector<TranscriptionTimings> all;
  for (const auto& result : valid) all.push_back(result->timings());
  // Takes a pointer to member so that one lambda serves several fields. With no results it gives
  // 0, which replaces the huge default start times and avoids calling front() on an empty vector.
  auto minimum = [&](double TranscriptionTimings::*field) {
    if (all.empty()) return 0.0;
    double value = all.front().*field;
    for (const auto& t : all) value = std::min(value, t.*field);
    return value;
  };
  auto maximum = [&](double TranscriptionTimings::*field) {
    if (all.empty()) return 0.0;
    double value = all.front().*field;
    for (const auto& t : all) value = std::max(value, t.*field);
    return value;
  };
  auto sum = [&](double TranscriptionTimings::*field) {
    double value = 0;
    for (const auto& t : all) value += t.*field;
    return value;
  };
  using T = TranscriptionTimings;
  merged.pipelineStart = minimum(&T::pipelineStart);
  merged.firstTokenTime = minimum(&T::firstTokenTime);
  merged.inputAudioSeconds = sum(&T::inputAudioSeconds);
  // Loading figures take the largest value instead of adding up: two chunks that each report 2
  // seconds of model loading merge to 2, not 4.
  for (auto field : {&T::modelLoading, &T::prewarmLoadTime, &T::encoderLoadTime, &T::decoderLoadTime,
                     &T::tokenizerLoadTime, &T::encoderSpecializationTime, &T::decoderSpecializationTime}) {
    merged.*field = maximum(field);
  }
  for (auto field : {&T::audioLoading,
                     &T::audioProcessing,
                     &T::logmels,
                     &T::encoding,
                     &T::decodingInit,
                     &T::decodingLoop,
                     &T::decodingPredictions,
                     &T::decodingFiltering,
                     &T::decodingSampling,
                     &T::decodingFallback,
                     &T::decodingWindowing,
                     &T::decodingKvCaching,
                     &T::decodingWordTimestamps,
                     &T::decodingNonPrediction,
                     &T::totalAudioProcessingRuns,
                     &T::totalLogmelRuns,
                     &T::totalEncodingRuns,
                     &T::totalDecodingLoops,
                     &T::totalKVUpdateRuns,
                     &T::totalTimestampAlignmentRuns,
                     &T::totalDecodingFallbacks,
                     &T::totalDecodingWindows}) {
    merged.*field = sum(field);
  }
  // Two candidates for the total: the sum of all pipeline times, and the span from the earliest
  // start to the latest end. The smaller wins. Runs of 10 seconds starting at 0 and 4 give 20 and
  // 14, so 14, and the overlap counts once. Runs of 5 seconds starting at 0 and 100 give 10 and
  // 105, so 10, and the idle gap is left out.
  double serial = sum(&T::fullPipeline);
  double latestEnd = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    double end = all[i].pipelineStart + all[i].fullPipeline;
    latestEnd = i == 0 ? end : std::max(latestEnd, end);
  }
  double wall = latestEnd - merged.pipelineStart;
  merged.fullPipeline = serial < wall ? serial : wall;
  return std::make_shared<TranscriptionResult>(text, std::move(segments), language, merged, std::nullopt);
}

}  // namespace susurra::TranscriptionUtilities
