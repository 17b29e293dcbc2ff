/*
 * Finds when each word of a window was spoken and writes the result into its segments. The tokens
 * of the segments are joined into one list, matched to audio frames by a cheapest path through the
 * weights, and grouped into words. Typical word lengths are measured next, then overlong words at
 * sentence marks are cut, punctuation is merged into its neighbours, and the words are dealt back
 * to the segments in token order. Times count from the window's start until that last step adds
 * the seek position. The steps share no state and depend on token order being kept throughout.
 */
#include "Susurra/seeking/WordTimingAligner.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "Susurra/core/WhisperError.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/ml/MultiArrayHelpers.hpp"

namespace susurra {
namespace {

constexpr double kSecondsPerFrame = 0.02;
constexpr float kSampleRate = 16000.0f;

// Built once on the first call; the language makes that initialization thread-safe.
const std::vector<std::string>& sentenceMarks() {
  static const std::vector<std::string> marks = {".", "\u3002", "!", "\uFF01", "?", "\uFF1F"};
  return marks;
}

// Compares the whole word, so "." matches while "end." and " ." do not. Truncation therefore has
// to see the marks before they are merged into words.
bool isSentenceMark(const std::string& word) {
  const auto& marks = sentenceMarks();
  return std::find(marks.begin(), marks.end(), word) != marks.end();
}

// Halves away from zero, to two decimals.
float rounded2(float value) { return std::round(value * 100.0f) / 100.0f; }

bool isSpace(unsigned char c) { return c == ' ' || c == '\t'; }

// White space removed from both ends; line breaks stay.
std::string trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && isSpace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && isSpace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Whether `set` contains `text` as a substring; an empty text is no mark.
bool contains(const std::string& set, const std::string& text) {
  return !text.empty() && set.find(text) != std::string::npos;
}

// Joins text and tokens in the same order and leaves the times and probability of `into` as they
// were. Token order matters because the words are later dealt to segments by counting tokens.
void join(WordTiming& into, const WordTiming& mark, bool markFirst) {
  into.word = markFirst ? mark.word + into.word : into.word + mark.word;
  std::vector<std::int64_t> tokens = markFirst ? mark.tokens : into.tokens;
  const auto& rest = markFirst ? into.tokens : mark.tokens;
  tokens.insert(tokens.end(), rest.begin(), rest.end());
  into.tokens = std::move(tokens);
}

}  // namespace

// The cell's own value is added to all three candidates, so the earlier costs decide the move
// while the returned cost includes this cell.
std::pair<double, int> WordTimingAligner::minCostAndTrace(double costDiagonal, double costUp, double costLeft,
                                                          double matrixValue) const {
  const double c0 = costDiagonal + matrixValue;
  const double c1 = costUp + matrixValue;
  const double c2 = costLeft + matrixValue;
  if (c0 < c1 && c0 < c2) return {c0, 0};
  if (c1 < c0 && c1 < c2) return {c1, 1};
  return {c2, 2};
}

// Walks from the last cell to the origin and then reverses the steps. The trace has one more row
// and column than the matrix, hence the - 1: a 2 x 3 matrix has a 3 x 4 trace, whose corner (2, 3)
// is recorded as token 1, frame 2. The origin itself is not recorded. The rows must have equal
// length, since the first one gives the width.
AlignmentPath WordTimingAligner::backtrace(const std::vector<std::vector<int>>& traceMatrix) const {
  AlignmentPath path;
  if (traceMatrix.empty() || traceMatrix[0].empty()) return path;
  auto i = static_cast<std::int64_t>(traceMatrix.size()) - 1;
  auto j = static_cast<std::int64_t>(traceMatrix[0].size()) - 1;
  while (i > 0 || j > 0) {
    path.textIndices.push_back(i - 1);
    path.timeIndices.push_back(j - 1);
    switch (traceMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) {
      case 0:
        --i;
        --j;
        break;
      case 1:
        --i;
        break;
      case 2:
        --j;
        break;
      default:  // an unfilled cell: no path leads on from here
        i = 0;
        j = 0;
        break;
    }
  }
  std::reverse(path.textIndices.begin(), path.textIndices.end());
  std::reverse(path.timeIndices.begin(), path.timeIndices.end());
  return path;
}

AlignmentPath WordTimingAligner::dynamicTimeWarping(const platform::MultiArray& matrix) const {
  if (matrix.rank() != 2) throw WhisperError::segmentingFailed("Invalid alignment matrix shape");
  const std::int64_t rows = matrix.shape()[0];
  const std::int64_t columns = matrix.shape()[1];
  // Without rows or columns there is nothing to align.
  if (rows == 0 || columns == 0) return {};
  const auto width = static_cast<std::size_t>(columns + 1);
  const double infinity = std::numeric_limits<double>::infinity();
  // Costs lie row by row in one array with a border row and column. The infinite border beside the
  // zero origin forces the path to enter at token 0, frame 0.
  std::vector<double> cost(static_cast<std::size_t>(rows + 1) * width, infinity);
  std::vector<std::vector<int>> trace(static_cast<std::size_t>(rows + 1), std::vector<int>(width, -1));
  cost[0] = 0;
  // Border cells point along their edge to the origin, so a trace that reached one would still end
  // there. The remaining cells hold -1 until they are filled.
  for (std::size_t c = 1; c < width; ++c) trace[0][c] = 2;
  for (std::size_t r = 1; r < trace.size(); ++r) trace[r][0] = 1;
  const std::vector<float> values = tallow::toFloatArray(matrix);
  for (std::size_t r = 1; r < trace.size(); ++r) {
    for (std::size_t c = 1; c < width; ++c) {
      // Negated because the search minimizes: a weight of 0.9 costs -0.9 and attracts the path.
      // Cell (1, 1) reads values[0], as the border has no weights.
      const double value =
          -static_cast<double>(values[(r - 1) * static_cast<std::size_t>(columns) + (c - 1)]);
      const auto [best, move] = minCostAndTrace(cost[(r - 1) * width + c - 1], cost[(r - 1) * width + c],
                                                cost[r * width + c - 1], value);
      cost[r * width + c] = best;
      trace[r][c] = move;
    }
  }
  return backtrace(trace);
}

// Turns the path into times per token and then per word. It relies on row k of the weights
// belonging to token k of wordTokenIds, and on the split keeping the tokens in order. With at most
// one word it returns an empty list, though a matrix of the wrong rank has thrown by then.
std::vector<WordTiming> WordTimingAligner::findAlignment(const std::vector<std::int64_t>& wordTokenIds,
                                                         const platform::MultiArray& alignmentWeights,
                                                         const std::vector<float>& tokenLogProbs,
                                                         const WhisperTokenizer& tokenizer) const {
  const AlignmentPath path = dynamicTimeWarping(alignmentWeights);
  const WordTokens split = tokenizer.splitToWordTokens(wordTokenIds);
  if (split.wordTokens.size() <= 1) return {};
  std::vector<double> startTimes{0.0};
  std::vector<double> endTimes;
  // A change of token row is a boundary: the old token ends and the new one starts at that frame.
  // Rows 0, 0, 1, 1, 2 over frames 0 to 4 give the starts 0, 0.04 and 0.08 s and the ends 0.04 and
  // 0.08 s.
  for (std::size_t k = 1; k < path.textIndices.size(); ++k) {
    if (path.textIndices[k] != path.textIndices[k - 1]) {
      startTimes.push_back(static_cast<double>(path.timeIndices[k]) * kSecondsPerFrame);
      endTimes.push_back(static_cast<double>(path.timeIndices[k]) * kSecondsPerFrame);
    }
  }
  // The last token has no boundary after it, so it ends at the path's final frame. An empty path
  // ends at 1500 * 0.02 = 30 s instead.
  endTimes.push_back(static_cast<double>(path.timeIndices.empty() ? 1500 : path.timeIndices.back()) *
                     kSecondsPerFrame);

  std::vector<WordTiming> words;
  std::size_t position = 0;
  for (std::size_t w = 0; w < split.wordTokens.size(); ++w) {
    const std::size_t count = split.wordTokens[w].size();
    // Words past the path's token rows (a malformed split) keep the last known times.
    auto timeAt = [](const std::vector<double>& times, std::size_t index) {
      return times.empty() ? 0.0 : times[std::min(index, times.size() - 1)];
    };
    double sum = 0;
    for (std::size_t p = position; p < position + count && p < tokenLogProbs.size(); ++p)
      sum += tokenLogProbs[p];
    WordTiming word;
    word.word = split.words[w];
    word.tokens = split.wordTokens[w];
    // `position` is the index of the word's first token, so the word runs from that token's start
    // to its last token's end.
    word.start = static_cast<float>(timeAt(startTimes, position));
    word.end = static_cast<float>(timeAt(endTimes, count > 0 ? position + count - 1 : position));
    // The exponential of the mean log-probability, that is the geometric mean of the token
    // probabilities: -0.1 and -0.3 give exp(-0.2), about 0.82.
    word.probability = count > 0 ? static_cast<float>(std::exp(sum / static_cast<double>(count))) : 0.0f;
    words.push_back(std::move(word));
    position += count;
  }
  return words;
}

std::pair<float, float> WordTimingAligner::calculateWordDurationConstraints(
    const std::vector<WordTiming>& alignment) const {
  std::vector<float> durations;
  for (const auto& word : alignment) {
    if (word.end - word.start > 0) durations.push_back(word.end - word.start);
  }
  float median = 0;
  if (!durations.empty()) {
    std::sort(durations.begin(), durations.end());
    median = durations[durations.size() / 2];
  }
  const float constrained = std::min(median, 0.7f);
  return {constrained, 2 * constrained};
}

// Shortens a long mark from its end and a long word after a mark from its start, so the silence
// between sentences belongs to neither. With a maximum of 1.0, a mark at 2.0 to 5.0 becomes 2.0 to
// 3.0, and a following word at 5.0 to 9.0 becomes 8.0 to 9.0. The first word has no predecessor
// and stays unchanged.
std::vector<WordTiming> WordTimingAligner::truncateLongWordsAtSentenceBoundaries(
    std::vector<WordTiming> alignment, float maxDuration) const {
  for (std::size_t i = 1; i < alignment.size(); ++i) {
    WordTiming& word = alignment[i];
    if (!(word.end - word.start > maxDuration)) continue;
    if (isSentenceMark(word.word)) {
      word.end = word.start + maxDuration;
    } else if (isSentenceMark(alignment[i - 1].word)) {
      word.start = word.end - maxDuration;
    }
  }
  return alignment;
}

std::vector<WordTiming> WordTimingAligner::mergePunctuations(const std::vector<WordTiming>& alignment,
                                                             const std::string& prepended,
                                                             const std::string& appended) const {
  if (alignment.empty()) return {};
  // Prepend pass: a spaced opening mark joins the word after it.
  std::vector<WordTiming> prepend;
  std::optional<WordTiming> pendingMark;
  for (std::size_t i = 0; i < alignment.size(); ++i) {
    WordTiming word = alignment[i];
    if (pendingMark) {
      join(word, *pendingMark, true);
      pendingMark.reset();
    }
    // The tests read the word as it was before joining, because joined text would no longer match
    // the set. So a run of spaced opening marks builds up in pendingMark until a word takes it.
    const std::string& original = alignment[i].word;
    const bool startsWithSpace = !original.empty() && isSpace(static_cast<unsigned char>(original[0]));
    const bool isOpeningMark = contains(prepended, trimmed(alignment[i].word));
    // The last word can't be held back, since nothing follows to take it.
    if (isOpeningMark && startsWithSpace && i + 1 < alignment.size()) {
      pendingMark = word;
      continue;
    }
    if (isOpeningMark && i == 0) continue;  // a first mark never stands alone
    prepend.push_back(std::move(word));
  }
  if (prepend.empty()) return {};

  // Append pass: a closing mark joins the word before it unless that word ends in a space.
  std::vector<WordTiming> merged;
  for (std::size_t i = 0; i < prepend.size(); ++i) {
    const WordTiming& word = prepend[i];
    const bool isClosingMark = contains(appended, trimmed(word.word));
    // The predecessor is looked up in the first pass's list, but the mark joins the last merged
    // word. Consecutive marks thus gather on one word: "wait", "?" and "!" become "wait?!".
    if (i > 0 && isClosingMark && !merged.empty() && !prepend[i - 1].word.empty() &&
        prepend[i - 1].word.back() != ' ') {
      join(merged.back(), word, false);
      continue;
    }
    merged.push_back(word);
  }
  std::vector<WordTiming> kept;
  for (auto& word : merged) {
    // Drops what is still bare punctuation after both passes. Empty text needs its own test
    // because contains() is false for it.
    if (word.word.empty() || contains(appended, word.word) || contains(prepended, word.word)) continue;
    kept.push_back(std::move(word));
  }
  return kept;
}

// Deals the words to the segments with one index that runs on across segments, so words must come
// in the segments' token order. It also turns window times into stream times and reconciles word
// and segment borders. A segment that gets no words keeps its times.
std::vector<TranscriptionSegment> WordTimingAligner::updateSegmentsWithWordTimings(
    std::vector<TranscriptionSegment> segments, const std::vector<WordTiming>& mergedAlignment,
    std::int64_t seek, float lastSpeechTimestamp, float constrainedMedianDuration, float maxDuration,
    const WhisperTokenizer& tokenizer) const {
  const float seekTime = static_cast<float>(seek) / kSampleRate;
  const std::int64_t textBound = tokenizer.specialTokens().specialTokenBegin;
  std::size_t wordIndex = 0;
  float lastSpeech = lastSpeechTimestamp;
  std::vector<TranscriptionSegment> output;
  for (auto& segment : segments) {
    const auto textTokenCount = static_cast<std::size_t>(std::count_if(
        segment.tokens.begin(), segment.tokens.end(), [&](std::int64_t t) { return t < textBound; }));
    std::size_t saved = 0;
    std::vector<WordTiming> words;
    // Words are taken until the segment's text tokens are covered. A word crossing the border goes
    // to the earlier segment: with 3 text tokens and words of 2 and 2, both are taken.
    while (wordIndex < mergedAlignment.size() && saved < textTokenCount) {
      const WordTiming& timing = mergedAlignment[wordIndex++];
      std::vector<std::int64_t> timingTokens;
      for (const auto token : timing.tokens) {
        if (token < textBound) timingTokens.push_back(token);
      }
      // A word made of special tokens alone is skipped and does not count towards the segment's
      // text tokens.
      if (timingTokens.empty()) continue;
      WordTiming word;
      // If special tokens were removed, the text is decoded again so that it matches the tokens
      // kept.
      word.word = timingTokens.size() == timing.tokens.size() ? timing.word : tokenizer.decode(timingTokens);
      word.start = rounded2(seekTime + timing.start);
      word.end = rounded2(seekTime + timing.end);
      word.probability = rounded2(timing.probability);
      // A very short word is stretched backwards, but not beyond the previous word or segment.
      // With a median of 0.4, a word at 5.00 to 5.04 after one ending at 4.90 may move by 0.2 and
      // moves by 0.1, to 4.90.
      if (word.end - word.start < constrainedMedianDuration / 4) {
        std::optional<float> previousEnd;
        if (!words.empty()) {
          previousEnd = words.back().end;
        } else if (!output.empty()) {
          previousEnd = output.back().end;
        }
        if (previousEnd && *previousEnd < word.start) {
          word.start =
              rounded2(word.start - std::min(constrainedMedianDuration / 2, word.start - *previousEnd));
        }
      }
      saved += timingTokens.size();
      word.tokens = std::move(timingTokens);
      words.push_back(std::move(word));
    }
    if (!words.empty()) {
      WordTiming& first = words.front();
      const bool longFirst = first.end - first.start > maxDuration;
      const bool longPair = words.size() >= 2 && words[1].end - first.start > 2 * maxDuration;
      // After a pause, the alignment can stretch the first words over the silence. With a median
      // of 0.5, a maximum of 1.0 and speech last heard at 10.0, a first word at 10.2 to 14.0 is
      // cut to start at 13.0.
      if (first.end - lastSpeech > 4 * constrainedMedianDuration && (longFirst || longPair)) {
        if (words.size() >= 2 && words[1].end - words[1].start > maxDuration) {
          // If the second word is too long as well, the border between the two moves first, as the
          // new start of the first word depends on it. A second word ending at 16.0 with a maximum
          // of 1.0 puts the border at 15.0.
          const float boundary = std::max(words[1].end / 2, words[1].end - maxDuration);
          first.end = boundary;
          words[1].start = boundary;
        }
        first.start = std::max(lastSpeech, first.end - maxDuration);
      }
      // A first word starting over half a second before its segment, yet ending inside it, yields
      // to the segment's start; otherwise the segment takes the word's. With a median of 0.5, a
      // word at 11.0 to 12.3 in a segment starting at 12.0 now starts at 11.8.
      if (segment.start < first.end && first.start < segment.start - 0.5f) {
        first.start = std::max(0.0f, std::min(segment.start, first.end - constrainedMedianDuration));
      } else {
        segment.start = first.start;
      }
      WordTiming& last = words.back();
      // The same rule mirrored for the end: a segment ending at 20.0 with a last word at 19.8 to
      // 21.0 and a median of 0.5 gives the word the end 20.3.
      if (last.start < segment.end && segment.end + 0.5f < last.end) {
        last.end = std::max(segment.end, last.start + constrainedMedianDuration);
      } else {
        segment.end = last.end;
      }
      lastSpeech = segment.end;
    }
    segment.words = std::move(words);
    output.push_back(std::move(segment));
  }
  return output;
}

std::vector<TranscriptionSegment> WordTimingAligner::addWordTimestamps(
    const std::vector<TranscriptionSegment>& segments, const platform::MultiArray& alignmentWeights,
    const WhisperTokenizer& tokenizer, std::int64_t seek, const std::string& prependPunctuations,
    const std::string& appendPunctuations, float lastSpeechTimestamp) const {
  std::vector<std::int64_t> wordTokenIds;
  std::vector<std::int64_t> rows;
  std::vector<float> logProbs;
  std::int64_t offset = 0;
  for (const auto& segment : segments) {
    for (std::size_t j = 0; j < segment.tokens.size(); ++j) {
      const auto token = segment.tokens[j];
      wordTokenIds.push_back(token);
      // Row numbers run on across segments: segments of 5 and 3 tokens use rows 0 to 7. The
      // segments must therefore hold the window's tokens in order, starting with the first row.
      rows.push_back(static_cast<std::int64_t>(j) + offset);
      if (j < segment.tokenLogProbs.size()) {
        const auto found = segment.tokenLogProbs[j].find(token);
        if (found != segment.tokenLogProbs[j].end()) logProbs.push_back(found->second);
      }
    }
    offset += static_cast<std::int64_t>(segment.tokens.size());
  }
  if (alignmentWeights.rank() == 0) throw WhisperError::segmentingFailed("Invalid shape in alignmentWeights");
  const std::int64_t columns = alignmentWeights.shape().back();
  // Leading dimensions are folded into rows, so [1, 8, 1500] has 12000 / 1500 = 8. The lower bound
  // of 1 avoids dividing by zero when there are no columns, and a one-dimensional array counts as
  // one row.
  const std::int64_t available =
      alignmentWeights.rank() >= 2 ? alignmentWeights.count() / std::max<std::int64_t>(columns, 1) : 1;
  // Rows are whole runs of `columns` elements of the weights' own type.
  const platform::MultiArray source =
      alignmentWeights.isContiguous() ? alignmentWeights : alignmentWeights.copy();
  platform::MultiArray filtered({static_cast<std::int64_t>(rows.size()), columns}, source.dataType());
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * platform::elementSize(source.dataType());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Checked before the copy, which would otherwise read past the end of the weights.
    if (rows[k] >= available) {
      throw WhisperError::segmentingFailed("Alignment weights hold fewer rows than the window has tokens");
    }
    // Weights without frames have no storage: memcpy must not see their null pointer.
    if (rowBytes == 0) continue;
    std::memcpy(static_cast<char*>(filtered.dataPointer()) + k * rowBytes,
                static_cast<const char*>(source.dataPointer()) + static_cast<std::size_t>(rows[k]) * rowBytes,
                rowBytes);
  }
  std::ostringstream shape;
  shape << "[" << filtered.shape()[0] << ", " << filtered.shape()[1] << "]";
  tallow::Logging::debug("Alignment weights shape: " + shape.str());

  auto alignment = findAlignment(wordTokenIds, filtered, logProbs, tokenizer);
  // Measured before truncation and merging, so both limits reflect the durations the alignment
  // gave. An empty alignment yields zeros, and the segments then get empty word lists.
  const auto [median, maxDuration] = calculateWordDurationConstraints(alignment);
  alignment = truncateLongWordsAtSentenceBoundaries(std::move(alignment), maxDuration);
  if (!alignment.empty()) alignment = mergePunctuations(alignment, prependPunctuations, appendPunctuations);
  return updateSegmentsWithWordTimings(segments, alignment, seek, lastSpeechTimestamp, median, maxDuration,
                                       tokenizer);
}

}  // namespace susurra
