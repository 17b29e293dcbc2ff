/*
 * Splits both texts into normalized grapheme clusters and runs the header's vector template on
 * them.
 */
#include "Rivulet/text/StringUtils.hpp"

#include "platform/core/Unicode.hpp"

namespace rivulet::StringUtils {
namespace {

std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> clusters = platform::unicode::graphemeClusters(text);
  // "e" plus a combining acute becomes "é", so the two spellings cost 0.
  for (std::string& cluster : clusters) cluster = platform::unicode::normalizeNfc(cluster);
  return clusters;
}

}  // namespace

std::int64_t levenshteinDistance(std::string_view a, std::string_view b) {
  return levenshteinDistance(characters(a), characters(b));
}

}  // namespace rivulet::StringUtils
