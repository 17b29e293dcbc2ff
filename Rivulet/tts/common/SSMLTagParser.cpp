/*
 * Runs one regular expression per element kind over the text and turns the matches into tags with
 * byte ranges. parse first works out the grapheme cluster boundaries; collect then filters the
 * matches of one pattern and hands attribute text and content to a small builder, which picks
 * attributes by name. The tags arrive grouped by kind, so a final sort puts them in text order,
 * last first.
 */
#include "Rivulet/tts/common/SSMLTagParser.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "Rivulet/tts/common/detail/TtsRegex.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::SSMLTagParser {
namespace {

using tts_detail::TtsRegex;

// Attributes stop at the next "<" as well as at ">" (XML allows neither unescaped in an
// attribute value), and neither run gives back what it took: a search from each of
// thousands of unclosed tags would otherwise run on to the end of the text, each time.
const TtsRegex& phonemePattern() {
  // Group 1 is the attribute text, group 2 the content, which may be empty or hold ">". The static
  // is built on the first call and shared afterwards.
  static const TtsRegex pattern(R"(<phoneme\s+([^<>]++)>([^<]*+)</phoneme>)", true);
  return pattern;
}
const TtsRegex& subPattern() {
  static const TtsRegex pattern(R"(<sub\s+([^<>]++)>([^<]*+)</sub>)", true);
  return pattern;
}
const TtsRegex& sayAsPattern() {
  static const TtsRegex pattern(R"(<say-as\s+([^<>]++)>([^<]*+)</say-as>)", true);
  return pattern;
}

// name = 'value' or name = "value"; the first occurrence wins.
std::optional<std::string> attribute(const std::string& attributes, std::string_view name) {
  // The name enters the pattern unescaped, so it must hold no regex metacharacters; the hyphen of
  // "interpret-as" is literal here. An empty value, as in ph="", still matches.
  const TtsRegex pattern(std::string(R"(\b)") + std::string(name) + R"(\s*=\s*['"]([^'"]*)['"])", true);
  const auto match = pattern.firstMatch(attributes);
  if (!match) return std::nullopt;
  return tts_detail::groupText(attributes, match->groups[1]);
}

// A running sum of cluster sizes, with 0 and the text's size included. "e" followed by U+0301 is
// one cluster of 3 bytes, so that text gives {0, 3} and offset 1 is no boundary.
std::set<std::size_t> characterBoundaries(std::string_view text) {
  std::set<std::size_t> boundaries = {0};
  std::size_t offset = 0;
  for (const auto& character : platform::unicode::graphemeClusters(text))
    boundaries.insert(offset += character.size());
  return boundaries;
}

}  // namespace

std::vector<SSMLParsedTag> parse(std::string_view text) {
  std::vector<SSMLParsedTag> tags;
  if (!platform::unicode::isValidUtf8(text)) return tags;
  const auto boundaries = characterBoundaries(text);
  const auto collect =
      [&](const TtsRegex& pattern,
          const std::function<std::optional<SSMLParsedTag>(std::string, std::string)>& build) {
        for (const auto& match : pattern.matches(text)) {
          // A combining mark right after the closing ">" shares its cluster, so the match ends
          // inside a character. Replacing it would split that character, so the element is
          // skipped.
          if (!boundaries.contains(match.start) || !boundaries.contains(match.end)) continue;
          if (!match.groups[1].matched || !match.groups[2].matched) continue;
          auto tag = build(tts_detail::groupText(text, match.groups[1]),
                           tts_detail::groupText(text, match.groups[2]));
          if (!tag) continue;
          // The builders see only the captured texts and leave the range at zero; it is filled in
          // here from the match.
          tag->start = match.start;
          tag->end = match.end;
          tags.push_back(std::move(*tag));
        }
      };
  collect(phonemePattern(), [](std::string attributes, std::string content) -> std::optional<SSMLParsedTag> {
    auto ph = attribute(attributes, "ph");
    if (!ph) return std::nullopt;
    return SSMLParsedTag{SSMLParsedTag::Phoneme{attribute(attributes, "alphabet").value_or("ipa"),
                                                std::move(*ph), std::move(content)}};
  });
  collect(subPattern(), [](std::string attributes, std::string content) -> std::optional<SSMLParsedTag> {
    auto alias = attribute(attributes, "alias");
    if (!alias) return std::nullopt;
    return SSMLParsedTag{SSMLParsedTag::Sub{std::move(*alias), std::move(content)}};
  });
  collect(sayAsPattern(), [](std::string attributes, std::string content) -> std::optional<SSMLParsedTag> {
    auto interpretAs = attribute(attributes, "interpret-as");
    if (!interpretAs) return std::nullopt;
    return SSMLParsedTag{
        SSMLParsedTag::SayAs{std::move(*interpretAs), attribute(attributes, "format"), std::move(content)}};
  });
  // SSMLProcessor::process relies on this order: it compares each tag's end with the start of the
  // one taken before it to detect overlaps.
  std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.start > b.start; });
  return tags;
}

}  // namespace rivulet::SSMLTagParser
