// What the vocabulary machinery needs of the CTC keyword model's tokenizer: text into token
// ids. Implementations are shared read-only between rescorers and must be thread-safe.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rivulet {

class CtcTokenEncoder {
 public:
  virtual ~CtcTokenEncoder() = default;

  // The ids of `text` lower-cased, its spaces written as U+2581, with a leading U+2581 when
  // `prependWordBoundary`. Empty only for text that yields no pieces. Never throws.
  virtual std::vector<std::int64_t> encode(std::string_view text, bool prependWordBoundary) const = 0;
};

}  // namespace rivulet
