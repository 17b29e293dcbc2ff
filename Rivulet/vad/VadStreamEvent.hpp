// A speech start or end reported by the streaming detector. Plain value.
#pragma once

#include <cstdint>
#include <optional>

namespace rivulet {

struct VadStreamEvent {
  enum class Kind { speechStart, speechEnd };

  Kind kind = Kind::speechStart;
  std::int64_t sampleIndex = 0;  // position in the stream
  std::optional<double> time;    // seconds, when asked for

  bool isStart() const { return kind == Kind::speechStart; }
  bool isEnd() const { return kind == Kind::speechEnd; }

  friend bool operator==(const VadStreamEvent&, const VadStreamEvent&) = default;
};

}  // namespace rivulet
