// A compiled regular expression in ICU syntax (Unicode property classes, look-ahead,
// first-alternative-wins alternation) over UTF-8 text, with match positions as byte
// offsets. Immutable once compiled; thread-safe (each search uses its own matcher).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallow {

class Regex {
 public:
  struct Match {
    std::size_t start = 0;  // byte offsets of the whole match
    std::size_t end = 0;
    // The highest-numbered capture group that took part, as byte offsets; the whole match
    // when none did.
    std::size_t groupStart = 0;
    std::size_t groupEnd = 0;
  };

  // Nothing when the pattern does not compile. No options.
  static std::optional<Regex> compile(std::string_view pattern);

  // Every match, left to right, without overlap; after an empty match the search moves on.
  std::vector<Match> matches(std::string_view text) const;
  // Every match replaced by the template, in which "$n" is capture group n and a backslash
  // escapes the next character.
  std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;

  const std::string& pattern() const noexcept { return pattern_; }

 private:
  struct Impl;
  Regex(std::string pattern, std::shared_ptr<const Impl> impl);
  std::string pattern_;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace tallow
