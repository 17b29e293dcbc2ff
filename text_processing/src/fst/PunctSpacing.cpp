#include "text_processing/src/fst/PunctSpacing.hpp"

#include <algorithm>
#include <vector>

#include "platform/core/Unicode.hpp"
#include "text_processing/src/core/Text.hpp"

namespace text_processing::fst {

namespace {

constexpr std::string_view kMarks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// Quotation marks outside ASCII, as German, French, Spanish, English and East Asian text
// write them: a quote stands alone in the readings just as an ASCII mark does.
constexpr std::string_view kQuotes[] = {"«", "»", "‹", "›",  "„",  "‚",  "“",
                                        "”", "‘", "’", "「", "」", "『", "』"};

using text::collapseSpaces;
using text::replaceAll;

std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (char32_t c : platform::unicode::decodeUtf8(text)) {
    out.emplace_back();
    platform::unicode::appendUtf8(out.back(), c);
  }
  return out;
}

// Aligns the spacing of one mark; `in` is read only, `out` is changed in place.
void alignMark(const std::string& mark, const std::vector<std::string>& in, std::vector<std::string>& out) {
  const auto inCount = std::count(in.begin(), in.end(), mark);
  const auto outCount = std::count(out.begin(), out.end(), mark);
  const bool equal = inCount == outCount;
  std::size_t a = 0;
  std::size_t b = 0;
  while (true) {
    auto ai = std::find(in.begin() + static_cast<long>(std::min(a, in.size())), in.end(), mark);
    auto bi = std::find(out.begin() + static_cast<long>(std::min(b, out.size())), out.end(), mark);
    if (ai == in.end() || bi == out.end()) return;
    a = static_cast<std::size_t>(ai - in.begin());
    b = static_cast<std::size_t>(bi - out.begin());
    const bool hasBefore = a > 0 && b > 0;
    const bool hasAfter = a + 1 < in.size() && b + 1 < out.size();
    if (!equal) {
      const bool valid = (hasBefore && out[b - 1] == in[a - 1]) || (hasAfter && out[b + 1] == in[a + 1]);
      if (!valid) {
        ++a;
        continue;
      }
    }
    if (hasBefore) {
      if (out[b - 1] == " " && in[a - 1] != " ") {
        out[b - 1].clear();
      } else if (out[b - 1] != " " && in[a - 1] == " ") {
        out[b - 1] += " ";
      }
    }
    if (hasAfter) {
      if (out[b + 1] == " " && in[a + 1] != " ") {
        out[b + 1].clear();
      } else if (out[b + 1] != " " && in[a + 1] == " ") {
        out[b] += " ";
      }
    }
    ++a;
    ++b;
  }
}

}  // namespace

std::string postProcessPunct(std::string_view input, std::string_view text) {
  std::string source(input);
  if (source.find("``") != std::string::npos && text.find("``") == std::string_view::npos) {
    source = replaceAll(source, "``", "\"");
  }
  const auto in = characters(source);
  auto out = characters(text);
  auto align = [&](const std::string& mark) {
    if (std::find(in.begin(), in.end(), mark) != in.end()) alignMark(mark, in, out);
  };
  for (char mark : kMarks) align(std::string(1, mark));
  for (std::string_view quote : kQuotes) align(std::string(quote));
  std::string joined;
  for (const auto& piece : out) joined += piece;
  return collapseSpaces(joined);
}

}  // namespace text_processing::fst
