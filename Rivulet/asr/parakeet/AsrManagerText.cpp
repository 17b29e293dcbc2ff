// Turning a decoding into text, token timings and a confidence, and removing a token run
// repeated across a window boundary.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/SequenceMatcher.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/core/TextTrim.hpp"

namespace rivulet {
namespace {

// Frames by which token starts are moved earlier: TDT_EMISSION_DELAY_FRAMES, else 1.
std::int64_t emissionDelayFrames() {
  const char* value = std::getenv("TDT_EMISSION_DELAY_FRAMES");
  if (!value) return 1;
  std::int64_t frames = 0;
  const char* end = value + std::strlen(value);
  const auto [pointer, error] = std::from_chars(value, end, frames);
  // The whole value must be a number: "2" gives 2, while "", " 2", "+2" and "2x" fall back to 1. A
  // negative value is accepted and moves starts later.
  if (error != std::errc() || pointer != end || pointer == value) return 1;
  return frames;
}

// A token paired with its encoder frame; a negative timestamp means the time is unknown, and the
// matching below then goes by id alone.
struct TimedToken {
  std::int64_t id = 0;
  std::int64_t timestamp = -1;
};

std::vector<TimedToken> timed(const std::vector<std::int64_t>& ids,
                              const std::optional<std::vector<std::int64_t>>& timestamps) {
  std::vector<TimedToken> tokens;
  tokens.reserve(ids.size());
  // Times are used only when there is one for each id. Otherwise all become -1, so no token is
  // compared by another token's time.
  const bool known = timestamps && timestamps->size() == ids.size();
  for (std::size_t i = 0; i < ids.size(); ++i) tokens.push_back({ids[i], known ? (*timestamps)[i] : -1});
  return tokens;
}

}  // namespace

float AsrManager::calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                                      const std::vector<float>& tokenConfidences) const {
  if (isEmpty) return ASRConstants::minConfidence;
  // A list of the wrong length ends here as well as an empty one, which also keeps the division
  // below from dividing by zero.
  if (tokenConfidences.empty() || static_cast<std::int64_t>(tokenConfidences.size()) != tokenCount) {
    logger_.warning("Expected token confidences but got none - this should not happen");
    return 0.5f;
  }
  double sum = 0;
  for (const float confidence : tokenConfidences) sum += confidence;
  const auto mean = static_cast<float>(sum / static_cast<double>(tokenConfidences.size()));
  return std::clamp(mean, ASRConstants::minConfidence, ASRConstants::maxConfidence);
}

std::vector<TokenTiming> AsrManager::createTokenTimings(
    const std::vector<std::int64_t>& tokenIds, const std::vector<std::int64_t>& timestamps,
    const std::vector<float>& confidences, const std::vector<std::int64_t>& tokenDurations) const {
  const std::size_t n = tokenIds.size();
  // Mismatched lists give no timings at all rather than an error.
  if (n == 0 || timestamps.size() != n || confidences.size() != n) return {};
  const bool hasDurations = !tokenDurations.empty();
  struct Entry {
    std::int64_t tokenId, timestamp;
    float confidence;
    std::int64_t duration;
  };
  std::vector<Entry> entries;
  // A shorter duration list cuts the result: 5 tokens with 3 durations give 3 timings.
  const std::size_t paired = hasDurations ? std::min(n, tokenDurations.size()) : n;
  for (std::size_t i = 0; i < paired; ++i) {
    entries.push_back({tokenIds[i], timestamps[i], confidences[i], hasDurations ? tokenDurations[i] : 0});
  }
  // Each entry carries its id, confidence and duration, so sorting cannot mix them up. The sort is
  // stable so that tokens on the same frame stay in decoding order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.timestamp < b.timestamp; });

  const std::int64_t delay = emissionDelayFrames();
  const double frame = ASRConstants::secondsPerEncoderFrame;
  const auto pieces = vocabulary();
  std::vector<TokenTiming> timings;
  timings.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // With a delay of 1, a token at frame 10 starts at frame 9, and one at frame 0 stays at 0.
    const double start = static_cast<double>(std::max<std::int64_t>(entry.timestamp - delay, 0)) * frame;
    double end = 0;
    if (hasDurations && entry.duration > 0) {
      end = start + std::max(static_cast<double>(entry.duration) * frame, frame);
    } else if (i + 1 < entries.size()) {
      // Without a duration the token lasts until the next one starts, but at least one frame. With
      // a delay of 1, tokens at frames 10 and 14 make the first run from 9 to 13; if both are at
      // 10, it runs from 9 to 10.
      end = std::max(static_cast<double>(std::max<std::int64_t>(entries[i + 1].timestamp - delay, 0)) * frame,
                     start + frame);
    } else {
      end = start + frame;
    }
    end = std::max(end, start + 0.001);
    const auto piece = pieces->find(entry.tokenId);
    const std::string text =
        piece != pieces->end() ? piece->second : "token_" + std::to_string(entry.tokenId);
    timings.push_back({normalizedTimingToken(text), entry.tokenId, start, end, entry.confidence});
  }
  return timings;
}

std::string AsrManager::normalizedTimingToken(const std::string& piece) {
  // Nothing is trimmed here, so a space that replaces a boundary mark stays in the token.
  return detail::replaceWordBoundary(piece, " ");
}

std::string AsrManager::convertTokensToText(const std::vector<std::int64_t>& tokenIds) const {
  if (tokenIds.empty()) return {};
  const auto pieces = vocabulary();
  std::string joined;
  for (const std::int64_t id : tokenIds) {
    const auto piece = pieces->find(id);
    if (piece != pieces->end()) joined += piece->second;
  }
  // Trimming comes last because a boundary mark on the first piece has just become a leading
  // space.
  return detail::trimSpacesAndTabs(detail::replaceWordBoundary(joined, " "));
}

// Returns what is left of `current` and how many tokens were taken from its front, so a caller can
// drop as many from lists that run beside it. The steps go from a single repeated punctuation
// mark, through an overlap at the very boundary, to a bounded search further in.
std::pair<std::vector<std::int64_t>, std::int64_t> AsrManager::removeDuplicateTokenSequence(
    const std::vector<std::int64_t>& previous, const std::vector<std::int64_t>& current,
    std::int64_t maxOverlap, const std::optional<std::vector<std::int64_t>>& previousTimestamps,
    const std::optional<std::vector<std::int64_t>>& currentTimestamps, std::int64_t frameTolerance) const {
  std::vector<std::int64_t> rest = current;
  std::optional<std::vector<std::int64_t>> restTimestamps = currentTimestamps;
  std::int64_t punctuation = 0;
  const auto& marks = ASRConstants::punctuationTokens;
  // The empty tests must come first, since back() and front() need an element. Timestamps are not
  // consulted for this mark.
  if (!previous.empty() && !current.empty() && previous.back() == current.front() &&
      std::find(marks.begin(), marks.end(), current.front()) != marks.end()) {
    rest.erase(rest.begin());
    // The time is removed with its token; otherwise the sizes would differ and timed() would
    // discard all the times.
    if (restTimestamps && !restTimestamps->empty()) restTimestamps->erase(restTimestamps->begin());
    punctuation = 1;
  }
  const std::vector<TimedToken> left = timed(previous, previousTimestamps);
  const std::vector<TimedToken> right = timed(rest, restTimestamps);
  const std::function<bool(const TimedToken&, const TimedToken&)> matches =
      [frameTolerance](const TimedToken& a, const TimedToken& b) {
        // With a tolerance of 12, equal ids at frames 100 and 110 match, but at 100 and 113 they
        // do not.
        return a.id == b.id && (a.timestamp < 0 || b.timestamp < 0 ||
                                std::llabs(a.timestamp - b.timestamp) <= frameTolerance);
      };
  // Tried first because it removes only the repeated tokens, while the search below also drops
  // whatever stands before its match.
  if (const auto match = SequenceMatcher::findSuffixPrefixMatch(left, right, maxOverlap, matches)) {
    logger_.debug("Found exact suffix-prefix overlap of length " + std::to_string(match->length));
    return {std::vector<std::int64_t>(rest.begin() + match->length, rest.end()), match->length + punctuation};
  }
  const std::int64_t searchLength = std::min<std::int64_t>(static_cast<std::int64_t>(previous.size()), 15);
  const std::int64_t bound = config_.tdtConfig.boundarySearchFrames;
  if (const auto match =
          SequenceMatcher::findBoundedSubstringMatch(left, right, searchLength, bound, matches)) {
    logger_.debug("Found duplicate sequence length=" + std::to_string(match->length) + " at currStart=" +
                  std::to_string(match->rightStartIndex) + " (boundarySearch=" + std::to_string(bound) + ")");
    // Tokens ahead of the match go too: a match of length 3 at index 2 removes 5 tokens, and the
    // reported count is 6 if a punctuation mark was removed earlier.
    const std::int64_t removed = match->rightStartIndex + match->length;
    return {std::vector<std::int64_t>(rest.begin() + removed, rest.end()), removed + punctuation};
  }
  // With no overlap found, the count is 0, or 1 when only the repeated punctuation mark was
  // removed.
  return {std::move(rest), punctuation};
}

}  // namespace rivulet
