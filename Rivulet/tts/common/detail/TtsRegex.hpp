// A compiled ICU regular expression (look-behind, look-ahead, Unicode classes) over UTF-8
// text, with match and group positions as byte offsets. The front end's patterns are
// constants: one that does not compile is a programming error (std::logic_error).
// Immutable once built; each search makes its own matcher, so it is thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivulet::tts_detail {

class TtsRegex {
 public:
  struct Group {
    bool matched = false;
    std::size_t start = 0;  // byte offsets into the searched text
    std::size_t end = 0;
  };
  struct Match {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<Group> groups;  // index 0 the whole match, then the capture groups
  };

  TtsRegex(std::string_view pattern, bool caseInsensitive = false);
  ~TtsRegex();
  TtsRegex(const TtsRegex&) = delete;
  TtsRegex& operator=(const TtsRegex&) = delete;

  // Every non-overlapping match, left to right. Text that is not valid UTF-8 has none.
  std::vector<Match> matches(std::string_view text) const;
  std::optional<Match> firstMatch(std::string_view text) const;

  // Replaces, from the last match to the first, every match for which `transform` gives a
  // text; `transform` receives the groups as texts (a group that took no part is empty).
  std::string replace(
      std::string_view text,
      const std::function<std::optional<std::string>(const std::vector<std::string>&)>& transform) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The text of a group ("" when it took no part).
std::string groupText(std::string_view text, const TtsRegex::Group& group);

}  // namespace rivulet::tts_detail
