// The tokenizer's split pattern: an ICU regular expression (Unicode property classes,
// inline case-insensitive groups, look-ahead) that cuts text into pieces. Immutable once
// compiled; each search makes its own matcher, so it is thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::neutts_detail {

class NeuTtsSplitPattern {
 public:
  // Compiles with no options. Throws NeuTtsError(invalidSplitPattern) with the engine's
  // message when the pattern does not compile.
  explicit NeuTtsSplitPattern(std::string_view pattern);
  ~NeuTtsSplitPattern();
  NeuTtsSplitPattern(const NeuTtsSplitPattern&) = delete;
  NeuTtsSplitPattern& operator=(const NeuTtsSplitPattern&) = delete;

  // The texts of every non-overlapping match, left to right, as UTF-8; text between
  // matches is dropped. Bytes that are not UTF-8 read as U+FFFD. Throws
  // NeuTtsError(splitPatternRunaway) when a search passes the engine's step or backtrack
  // limit.
  std::vector<std::string> pieces(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rivulet::neutts_detail
