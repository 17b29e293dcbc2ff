/*
 * Splits one decoded window into timed segments and works out the sample at which decoding goes
 * on. A window judged silent gives no segments, one with adjacent timestamp tokens is cut between
 * them, and one without such a pair becomes a single segment. After cuts, the seek point moves to
 * the last cut or closing timestamp unless the window ends in plain tokens; in the other cases it
 * moves by the whole window. Word timing is delegated to the aligner.
 */
#include "Susurra/seeking/SegmentSeeker.hpp"

namespace susurra {
namespace {

constexpr float kSecondsPerTimeToken = 0.02f;

}  // namespace

SeekPointAndSegments SegmentSeeker::findSeekPointAndSegments(
    const DecodingResult& decodingResult, const DecodingOptions& options, std::int64_t allSegmentsCount,
    std::int64_t currentSeek, std::int64_t segmentSize, std::int64_t sampleRate, std::int64_t timeToken,
    std::int64_t /*specialToken*/, const WhisperTokenizer& tokenizer) {
  // A high no-speech probability skips the window unless the decoded text is confident enough.
  // With no logProbThreshold set, confident stays false and the no-speech test decides alone.
  if (options.noSpeechThreshold && decodingResult.noSpeechProb > *options.noSpeechThreshold) {
    const bool confident = options.logProbThreshold && decodingResult.avgLogProb > *options.logProbThreshold;
    if (!confident) return {currentSeek + segmentSize, std::nullopt};
  }
  const auto& tokens = decodingResult.tokens;
  const std::size_t n = tokens.size();
  std::vector<bool> isTimestamp(n);
  for (std::size_t i = 0; i < n; ++i) isTimestamp[i] = tokens[i] >= timeToken;

  bool singleTimestampEnding = false;
  bool noTimestampEnding = false;
  // The last three tokens tell how the window closes. The size guard keeps n - 3 from wrapping
  // around, so shorter lists leave both flags false.
  if (n >= 3) {
    singleTimestampEnding = !isTimestamp[n - 3] && isTimestamp[n - 2] && !isTimestamp[n - 1];
    noTimestampEnding = !isTimestamp[n - 3] && !isTimestamp[n - 2] && !isTimestamp[n - 1];
  }
  std::vector<std::size_t> sliceEnds;
  // A cut falls between two adjacent timestamps: the first closes one slice and the second opens
  // the next. For [T, a, T, T, b, T, x] the pair at 2 and 3 gives the end 3.
  for (std::size_t i = 1; i < n; ++i) {
    if (isTimestamp[i] && isTimestamp[i - 1]) sliceEnds.push_back(i);
  }

  const float timeOffset = static_cast<float>(currentSeek) / static_cast<float>(sampleRate);
  const std::int64_t textBound = tokenizer.specialTokens().specialTokenBegin;
  auto timeOf = [&](std::int64_t token) {
    return timeOffset + static_cast<float>(token - timeToken) * kSecondsPerTimeToken;
  };
  auto textOf = [&](std::size_t from, std::size_t to) {
    std::vector<std::int64_t> shown;
    for (std::size_t i = from; i < to; ++i) {
      // Special ids are dropped from the text alone. The segment's token list keeps them, because
      // word alignment counts one matrix row per token.
      if (!options.skipSpecialTokens || tokens[i] < textBound) shown.push_back(tokens[i]);
    }
    return tokenizer.decode(shown);
  };
  auto segmentOf = [&](std::int64_t id, std::size_t from, std::size_t to, float start, float end) {
    TranscriptionSegment segment;
    segment.id = id;
    segment.seek = currentSeek;
    segment.start = start;
    segment.end = end;
    segment.text = textOf(from, to);
    segment.tokens.assign(tokens.begin() + static_cast<std::ptrdiff_t>(from),
                          tokens.begin() + static_cast<std::ptrdiff_t>(to));
    // There may be fewer log-probabilities than tokens. Clipping keeps the iterators inside the
    // list, and a slice wholly past its end gets none.
    const std::size_t logProbEnd = std::min(to, decodingResult.tokenLogProbs.size());
    if (from < logProbEnd) {
      segment.tokenLogProbs.assign(
          decodingResult.tokenLogProbs.begin() + static_cast<std::ptrdiff_t>(from),
          decodingResult.tokenLogProbs.begin() + static_cast<std::ptrdiff_t>(logProbEnd));
    }
    segment.temperature = decodingResult.temperature;
    segment.avgLogprob = decodingResult.avgLogProb;
    segment.compressionRatio = decodingResult.compressionRatio;
    segment.noSpeechProb = decodingResult.noSpeechProb;
    return segment;
  };

  std::vector<TranscriptionSegment> segments;
  if (!sliceEnds.empty()) {
    if (singleTimestampEnding) {
      std::size_t lastTimestamp = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (isTimestamp[i]) lastTimestamp = i;
      }
      // The closing timestamp has no partner and so made no cut. In the example above this adds
      // the end 6, giving slices [0, 3) and [3, 6) and leaving x out.
      sliceEnds.push_back(lastTimestamp + 1);
    } else if (noTimestampEnding) {
      sliceEnds.push_back(n);
    }
    std::size_t sliceStart = 0;
    for (const std::size_t sliceEnd : sliceEnds) {
      std::optional<std::int64_t> first;
      std::int64_t last = 0;
      for (std::size_t i = sliceStart; i < sliceEnd; ++i) {
        if (!isTimestamp[i]) continue;
        if (!first) first = tokens[i];
        last = tokens[i];
      }
      // Every slice holds a timestamp by construction; a malformed one is timed at its window start.
      const float start = first ? timeOf(*first) : timeOffset;
      const float end = first ? timeOf(last) : timeOffset;
      segments.push_back(segmentOf(allSegmentsCount + static_cast<std::int64_t>(segments.size()), sliceStart,
                                   sliceEnd, start, end));
      sliceStart = sliceEnd;
    }
    if (noTimestampEnding) return {currentSeek + segmentSize, std::move(segments)};
    // After a single closing timestamp the last end lies one past it, hence the step back;
    // otherwise the last end is already the index of a pair's second timestamp. An id 100 above
    // timeToken at 16000 Hz moves the seek by 2.0 s, or 32000 samples.
    const std::size_t resumeAt = singleTimestampEnding ? sliceEnds.back() - 1 : sliceEnds.back();
    const auto resumeToken = tokens[resumeAt];
    const auto offset = static_cast<std::int64_t>(static_cast<float>(resumeToken - timeToken) *
                                                  kSecondsPerTimeToken * static_cast<float>(sampleRate));
    return {currentSeek + offset, std::move(segments)};
  }

  std::optional<std::int64_t> lastTimestamp;
  for (const auto token : tokens) {
    // The comparison is strict, so a timestamp of zero gives no duration. The segment then spans
    // the window, for example 480000 / 16000 = 30 s.
    if (token > timeToken) lastTimestamp = token;
  }
  const float duration = lastTimestamp ? static_cast<float>(*lastTimestamp - timeToken) * kSecondsPerTimeToken
                                       : static_cast<float>(segmentSize) / static_cast<float>(sampleRate);
  segments.push_back(segmentOf(allSegmentsCount, 0, n, timeOffset, timeOffset + duration));
  return {currentSeek + segmentSize, std::move(segments)};
}

std::optional<std::vector<TranscriptionSegment>> SegmentSeeker::addWordTimestamps(
    const std::vector<TranscriptionSegment>& segments, const platform::MultiArray& alignmentWeights,
    const WhisperTokenizer& tokenizer, std::int64_t seek, std::int64_t /*segmentSize*/,
    const std::string& prependPunctuations, const std::string& appendPunctuations, float lastSpeechTimestamp,
    const DecodingOptions& /*options*/, const TranscriptionTimings& /*timings*/) {
  return aligner_.addWordTimestamps(segments, alignmentWeights, tokenizer, seek, prependPunctuations,
                                    appendPunctuations, lastSpeechTimestamp);
}

}  // namespace susurra
