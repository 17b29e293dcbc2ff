// A run of elements matched between an earlier ("left") and a later ("right") sequence.
#pragma once

#include <cstdint>

namespace rivulet {

struct SequenceMatch {
  std::int64_t leftStartIndex = 0;
  std::int64_t rightStartIndex = 0;
  std::int64_t length = 0;

  friend bool operator==(const SequenceMatch&, const SequenceMatch&) = default;
};

}  // namespace rivulet
