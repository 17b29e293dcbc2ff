/*
 * Removes from the start of a new token list what the end of the previous one already said. A
 * repeated punctuation mark goes first, then an overlap lying exactly at the seam is tried, and
 * only if there is none a looser search near it. Whatever is removed is a prefix of the new list,
 * and the returned count is its full length including the mark, so parallel lists can be cut by
 * the same number.
 */
#include "Rivulet/asr/parakeet/DuplicateTokenRemover.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/SequenceMatcher.hpp"

namespace rivulet {
namespace {

struct TimedToken {
  std::int64_t id = 0;
  // Negative means unknown, and such a token is compared by id alone.
  std::int64_t timestamp = -1;
};

// The last `count` tokens (all when there are fewer) with their timestamps.
std::vector<TimedToken> timed(const std::vector<std::int64_t>& ids,
                              const std::optional<std::vector<std::int64_t>>& timestamps, std::size_t count) {
  std::vector<TimedToken> tokens;
  const std::size_t first = ids.size() - std::min(count, ids.size());
  tokens.reserve(ids.size() - first);
  // A timestamp list of another length cannot be matched to the ids, so all of it is ignored and
  // every token counts as untimed.
  const bool known = timestamps && timestamps->size() == ids.size();
  for (std::size_t i = first; i < ids.size(); ++i) tokens.push_back({ids[i], known ? (*timestamps)[i] : -1});
  return tokens;
}

}  // namespace

DuplicateTokenRemover::DuplicateTokenRemover(std::int64_t boundarySearchFrames)
    : logger_("ASR"), boundarySearchFrames_(boundarySearchFrames) {}

std::pair<std::vector<std::int64_t>, std::int64_t> DuplicateTokenRemover::removeDuplicateTokenSequence(
    const std::vector<std::int64_t>& previous, const std::vector<std::int64_t>& current,
    std::int64_t maxOverlap, const std::optional<std::vector<std::int64_t>>& previousTimestamps,
    const std::optional<std::vector<std::int64_t>>& currentTimestamps, std::int64_t frameTolerance) const {
  std::vector<std::int64_t> rest = current;
  std::optional<std::vector<std::int64_t>> restTimestamps = currentTimestamps;
  std::int64_t punctuation = 0;
  const auto& marks = ASRConstants::punctuationTokens;
  // Only the ids are compared here, so the mark is dropped whatever the timestamps say. Previous
  // ending in a mark and current starting with the same one loses that one token.
  if (!previous.empty() && !current.empty() && previous.back() == current.front() &&
      std::find(marks.begin(), marks.end(), current.front()) != marks.end()) {
    rest.erase(rest.begin());
    // Must follow the erase above: with lengths that differ, timed would discard every timestamp
    // of the new list.
    if (restTimestamps && !restTimestamps->empty()) restTimestamps->erase(restTimestamps->begin());
    punctuation = 1;
  }
  // Both searches look at the end of `previous` only; a stream's whole history is not copied.
  const std::int64_t searchLength = std::min<std::int64_t>(static_cast<std::int64_t>(previous.size()), 15);
  // For 200 previous tokens and a maxOverlap of 12, the last 15 are copied. The 0 keeps a negative
  // maxOverlap from turning into a huge size.
  const std::vector<TimedToken> left =
      timed(previous, previousTimestamps,
            static_cast<std::size_t>(std::max<std::int64_t>({maxOverlap, searchLength, 0})));
  const std::vector<TimedToken> right = timed(rest, restTimestamps, rest.size());
  const std::function<bool(const TimedToken&, const TimedToken&)> matches =
      [frameTolerance](const TimedToken& a, const TimedToken& b) {
        // With a tolerance of 4, equal ids at frames 100 and 103 match, while at 100 and 105 they
        // count as a real repetition and are kept.
        return a.id == b.id && (a.timestamp < 0 || b.timestamp < 0 ||
                                std::llabs(a.timestamp - b.timestamp) <= frameTolerance);
      };
  // With previous 5 6 7 and rest 6 7 8, an overlap of length 2 leaves 8 and reports 2, or 3 if a
  // mark was dropped before.
  if (const auto match = SequenceMatcher::findSuffixPrefixMatch(left, right, maxOverlap, matches)) {
    logger_.debug("Found exact suffix-prefix overlap of length " + std::to_string(match->length));
    return {std::vector<std::int64_t>(rest.begin() + match->length, rest.end()), match->length + punctuation};
  }
  const std::int64_t bound = boundarySearchFrames_;
  if (const auto match =
          SequenceMatcher::findBoundedSubstringMatch(left, right, searchLength, bound, matches)) {
    logger_.debug("Found duplicate sequence length=" + std::to_string(match->length) + " at currStart=" +
                  std::to_string(match->rightStartIndex) + " (boundarySearch=" + std::to_string(bound) + ")");
    // Tokens ahead of the match go as well: a match of length 3 starting at index 1 removes 4
    // tokens.
    const std::int64_t removed = match->rightStartIndex + match->length;
    return {std::vector<std::int64_t>(rest.begin() + removed, rest.end()), removed + punctuation};
  }
  // No overlap found: at most the leading punctuation mark is gone.
  return {std::move(rest), punctuation};
}

}  // namespace rivulet
