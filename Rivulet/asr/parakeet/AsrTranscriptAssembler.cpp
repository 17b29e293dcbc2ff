/*
 * Builds a readable result from decoded token ids and the lists that run parallel to them. The ids
 * are read twice and independently: once joined into text in the order given, once paired with
 * frame, confidence and duration and sorted by frame for the timings. The text is built first
 * because the confidence depends on whether it came out blank. Lists that do not fit together do
 * not throw; they lead to an empty timing list or a fixed confidence.
 */
#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

// Frames by which token starts are moved earlier: TDT_EMISSION_DELAY_FRAMES, else 1.
std::int64_t emissionDelayFrames() {
  const char* value = std::getenv("TDT_EMISSION_DELAY_FRAMES");
  if (!value) return 1;
  std::int64_t frames = 0;
  const char* end = value + std::strlen(value);
  const auto [pointer, error] = std::from_chars(value, end, frames);
  // The whole value has to be a number: "2" gives 2, while "2x", an empty value or one too large
  // for 64 bits falls back to 1. A negative number is accepted and moves starts later.
  if (error != std::errc() || pointer != end || pointer == value) return 1;
  return frames;
}

}  // namespace

AsrTranscriptAssembler::AsrTranscriptAssembler(std::shared_ptr<const Vocabulary> vocabulary)
    : logger_("ASR"), vocabulary_(std::move(vocabulary)) {}

float AsrTranscriptAssembler::calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                                                  const std::vector<float>& tokenConfidences) const {
  // Checked before the lists are compared, so a blank transcript gets the minimum without a
  // warning even when it has no confidences.
  if (isEmpty) return ASRConstants::minConfidence;
  if (tokenConfidences.empty() || static_cast<std::int64_t>(tokenConfidences.size()) != tokenCount) {
    logger_.warning("Expected token confidences but got none - this should not happen");
    return 0.5f;
  }
  // Summed in double so that a long list of small floats does not lose precision before the
  // division.
  double sum = 0;
  for (const float confidence : tokenConfidences) sum += confidence;
  const auto mean = static_cast<float>(sum / static_cast<double>(tokenConfidences.size()));
  return std::clamp(mean, ASRConstants::minConfidence, ASRConstants::maxConfidence);
}

std::vector<TokenTiming> AsrTranscriptAssembler::createTokenTimings(
    const std::vector<std::int64_t>& tokenIds, const std::vector<std::int64_t>& timestamps,
    const std::vector<float>& confidences, const std::vector<std::int64_t>& tokenDurations) const {
  const std::size_t n = tokenIds.size();
  if (n == 0 || timestamps.size() != n || confidences.size() != n) return {};
  const bool hasDurations = !tokenDurations.empty();
  struct Entry {
    std::int64_t tokenId, timestamp;
    float confidence;
    std::int64_t duration;
  };
  std::vector<Entry> entries;
  // Durations are optional and may differ in length from the ids; pairing stops at the shorter
  // list, so 5 tokens with 3 durations give 3 timings.
  const std::size_t paired = hasDurations ? std::min(n, tokenDurations.size()) : n;
  for (std::size_t i = 0; i < paired; ++i) {
    entries.push_back({tokenIds[i], timestamps[i], confidences[i], hasDurations ? tokenDurations[i] : 0});
  }
  // Sorting is needed because an end may be taken from the following entry's start. Being stable,
  // it keeps tokens that share a frame in the order they were decoded.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.timestamp < b.timestamp; });

  const std::int64_t delay = emissionDelayFrames();
  const double frame = ASRConstants::secondsPerEncoderFrame;
  const Vocabulary& pieces = *vocabulary_;
  std::vector<TokenTiming> timings;
  timings.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // With the default delay of 1, a token at frame 10 starts at 9 * 0.08 = 0.72 s; one at frame 0
    // is held at 0 instead of going negative.
    const double start = static_cast<double>(std::max<std::int64_t>(entry.timestamp - delay, 0)) * frame;
    double end = 0;
    if (hasDurations && entry.duration > 0) {
      // A duration of 3 frames from 0.72 s ends at 0.96 s. A zero or negative duration carries no
      // length and is handled by the branches below.
      end = start + std::max(static_cast<double>(entry.duration) * frame, frame);
    } else if (i + 1 < entries.size()) {
      // Without a duration the token lasts until the next one starts, but for one frame at least,
      // so two tokens on the same frame get overlapping spans and not empty ones.
      end = std::max(static_cast<double>(std::max<std::int64_t>(entries[i + 1].timestamp - delay, 0)) * frame,
                     start + frame);
    } else {
      end = start + frame;
    }
    // Keeps end strictly after start; the branches above already give a full frame, so this only
    // takes effect for a frame shorter than 1 ms.
    end = std::max(end, start + 0.001);
    const auto piece = pieces.find(entry.tokenId);
    // An unknown id keeps its place under a made-up name, whereas convertTokensToText drops it, so
    // the timings can hold more tokens than the text shows.
    const std::string text = piece != pieces.end() ? piece->second : "token_" + std::to_string(entry.tokenId);
    timings.push_back({normalizedTimingToken(text), entry.tokenId, start, end, entry.confidence});
  }
  return timings;
}

std::string AsrTranscriptAssembler::normalizedTimingToken(const std::string& piece) {
  return detail::replaceWordBoundary(piece, " ");
}

std::string AsrTranscriptAssembler::convertTokensToText(const std::vector<std::int64_t>& tokenIds) const {
  if (tokenIds.empty()) return {};
  std::string joined;
  for (const std::int64_t id : tokenIds) {
    const auto piece = vocabulary_->find(id);
    if (piece != vocabulary_->end()) joined += piece->second;
  }
  // Marks become spaces before the trim, so the space that a mark on the first piece leaves at the
  // front is removed too.
  return detail::trimSpacesAndTabs(detail::replaceWordBoundary(joined, " "));
}

ASRResult AsrTranscriptAssembler::transcriptOf(const std::vector<std::int64_t>& tokenIds,
                                               const std::vector<std::int64_t>& timestamps,
                                               const std::vector<float>& confidences,
                                               const std::vector<std::int64_t>& tokenDurations) const {
  ASRResult result;
  result.text = convertTokensToText(tokenIds);
  result.tokenTimings = createTokenTimings(tokenIds, timestamps, confidences, tokenDurations);
  const bool isEmpty = platform::unicode::trimWhitespace(result.text).empty();
  // Counts every id, including those that added nothing to the text, because the confidences are
  // parallel to the ids and not to the pieces found.
  result.confidence = calculateConfidence(static_cast<std::int64_t>(tokenIds.size()), isEmpty, confidences);
  return result;
}

}  // namespace rivulet
