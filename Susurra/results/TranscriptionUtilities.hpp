// Time shifts of segments, their one-line texts, the common word prefix of two word lists,
// and the merge of several chunk results into one. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/results/TranscriptionResult.hpp"

namespace susurra::TranscriptionUtilities {

TranscriptionSegment updateSegmentTimings(const TranscriptionSegment& segment, float seekTime);
TranscriptionSegment updateSegmentTimingsByIndex(const TranscriptionSegment& segment,
                                                 std::int64_t seekOffsetIndex);
std::vector<std::string> formatSegments(const std::vector<TranscriptionSegment>& segments,
                                        bool withTimestamps);
std::vector<WordTiming> findLongestCommonPrefix(const std::vector<WordTiming>& first,
                                                const std::vector<WordTiming>& second);
std::vector<WordTiming> findLongestDifferentSuffix(const std::vector<WordTiming>& first,
                                                   const std::vector<WordTiming>& second);
// One result from several; merged segment ids run consecutively from 0.
std::shared_ptr<TranscriptionResult> mergeTranscriptionResults(
    const std::vector<std::shared_ptr<TranscriptionResult>>& results,
    const std::optional<std::vector<WordTiming>>& confirmedWords = std::nullopt);

}  // namespace susurra::TranscriptionUtilities
