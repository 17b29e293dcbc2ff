// The tokens a Nemotron stream (English or multilingual) has decoded since the last finish,
// their timings in 80 ms encoder frames counted from the stream's start, the chunks decoded
// and what the last finish handed over. A value owned by one recognizer, under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

struct NemotronTokenSession {
  static constexpr double kFrameDurationSeconds = 0.08;

  std::vector<std::int64_t> tokenIds;
  std::vector<TokenTiming> timings;
  std::vector<TokenTiming> lastFinishTimings;
  std::int64_t frameBase = 0;  // encoder frames before the chunk being decoded
  std::int64_t processedChunks = 0;

  // The timing of `tokenId`, said at frame `frameInChunk` of the chunk being decoded: one
  // frame long, full confidence.
  void addTiming(std::int64_t tokenId, std::string piece, std::int64_t frameInChunk);
  // The timings move to lastFinishTimings and the tokens are forgotten; the frame clock
  // and the chunk count carry on.
  void finishUtterance();
  // Back to a stream's start: nothing decoded, nothing handed over.
  void clear();
};

}  // namespace rivulet
