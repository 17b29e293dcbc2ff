/*
 * Cuts the text at line feeds, has the bridge check each line in turn, and rebuilds the text from
 * rewritten and untouched lines. The default constructor wires in the shared library objects,
 * while the other accepts substitutes for both.
 */
#include "Quedra/stores/BuiltinNormalizer.hpp"

#include <algorithm>
#include <string_view>

#include "Rivulet/text/TextNormalizer.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

bool isBlank(std::string_view line) {
  const auto characters = platform::unicode::decodeUtf8(line);
  return std::all_of(characters.begin(), characters.end(), platform::unicode::isWhitespace);
}

}  // namespace

BuiltinNormalizer::BuiltinNormalizer()
    : BuiltinNormalizer(NativeNormalizerBridge::shared(), [](const std::string& line) {
        return rivulet::TextNormalizer::shared().normalizeSentence(line);
      }) {}

BuiltinNormalizer::BuiltinNormalizer(NativeNormalizerBridge& bridge, SentenceNormalizer normalizeSentence)
    : bridge_(bridge), normalizeSentence_(std::move(normalizeSentence)) {}

std::string BuiltinNormalizer::normalize(const std::string& text) {
  std::string result;
  std::string_view rest = text;
  // Runs once more after a final line feed: "a\n" gives the lines "a" and "", and an empty text
  // still gets one check. An exception from the check discards the partial result.
  for (;;) {
    const auto end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    bridge_.check(line);
    result += isBlank(line) ? line : normalizeSentence_(line);
    if (end == std::string_view::npos) break;
    result += '\n';
    rest.remove_prefix(end + 1);
  }
  return result;
}

}  // namespace quedra
