// One item of the sliding-window recognizer's update stream: what one decoded window
// added. A plain value; copies are independent and may cross threads freely.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Rivulet/asr/result/TokenTiming.hpp"

namespace rivulet {

struct SlidingWindowTranscriptionUpdate {
  std::string text;  // the text of the tokens the window added; may be empty
  bool isConfirmed = false;
  float confidence = 0;
  std::chrono::system_clock::time_point timestamp{};  // when the update was made
  // The tokens the window added (the run repeated from the previous window removed) and
  // their timings in seconds from the start of the stream.
  std::vector<std::int64_t> tokenIds{};
  std::vector<TokenTiming> tokenTimings{};

  // The token strings of tokenTimings, in order.
  std::vector<std::string> tokens() const {
    std::vector<std::string> pieces;
    pieces.reserve(tokenTimings.size());
    for (const TokenTiming& timing : tokenTimings) pieces.push_back(timing.token);
    return pieces;
  }
};

}  // namespace rivulet
