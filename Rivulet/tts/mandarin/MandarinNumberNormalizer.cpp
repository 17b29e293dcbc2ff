/*
 * Rewrites digits in Mandarin text as the hanzi a reader would say. normalize() applies an ordered
 * list of patterns, specific ones before broad ones; a match becomes hanzi, so later patterns find
 * no digits left there. Quantities are read by cardinal(), years, fractions and oversized numbers
 * by digitString(), and numerals with a point or commas by decimal(). Moving a broad rule up would
 * split dates, times and amounts.
 */
#include "Rivulet/tts/mandarin/MandarinNumberNormalizer.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "Rivulet/tts/common/TtsRegexReplace.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet::MandarinNumberNormalizer {

namespace {

constexpr std::array<const char*, 10> digits = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
// One unit per group of four digits, from 10^0 to 10^12, so cardinal() can name numbers of up to
// 16 digits.
constexpr std::array<const char*, 4> groupUnits = {"", "万", "亿", "兆"};

// std::from_chars takes no leading "+", so it is skipped by hand. The whole text must be used up:
// empty text, a lone "+", stray characters and 64-bit overflow give nullopt.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::size_t offset = (!text.empty() && text[0] == '+') ? 1 : 0;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + offset, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.size() == offset) return std::nullopt;
  return value;
}

std::string withoutCommas(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ',') out += c;
  return out;
}

// int(s): the cardinal reading when s is a 64-bit integer, else s unchanged.
std::string integerReading(std::string_view text) {
  const std::optional<std::int64_t> value = parseInteger(withoutCommas(text));
  return value ? cardinal(*value) : std::string(text);
}

// Takes 0 to 9999. Zeros between digits give one 零 and trailing zeros none: 1005 is 一千零五, 1500 is
// 一千五百. Zero must return early, since the scan for the first non-zero place would not stop.
std::string fourDigitChunk(int group, bool first) {
  if (group == 0) return "";
  const int places[] = {group / 1000, group / 100 % 10, group / 10 % 10, group % 10};
  const char* units[] = {"千", "百", "十", ""};
  std::string out;
  int firstNonZero = 0;
  while (places[firstNonZero] == 0) ++firstNonZero;
  bool pendingZero = false;
  for (int i = firstNonZero; i < 4; ++i) {
    if (places[i] == 0) {
      pendingZero = true;
      continue;
    }
    if (pendingZero) out += "零";
    pendingZero = false;
    // Ten to nineteen drop the 一 only at the head of the number: 12 is 十二, but 112 is 一百一十二 and
    // 10012 is 一万零一十二.
    if (i == 2 && places[i] == 1 && first && group < 20) {
      out += "十";
      continue;
    }
    out += digits[places[i]];
    out += units[i];
  }
  return out;
}

// Minutes or seconds of a clock time: 05 reads 零五, 00 nothing (the caller decides).
std::string clockPart(int value) { return value < 10 ? std::string("零") + digits[value] : cardinal(value); }

// The patterns pass one or two digits per group, so std::stoi always gets a small number.
// Out-of-range times give nullopt. 8:00 is 八点整, and 8:05:30 is 八点零五分三十秒.
std::optional<std::string> clockTime(const std::vector<std::string>& groups, bool withSeconds) {
  const int hour = std::stoi(groups[1]);
  const int minute = std::stoi(groups[2]);
  const int second = withSeconds ? std::stoi(groups[3]) : 0;
  if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
  std::string out = cardinal(hour) + "点";
  if (!withSeconds || second == 0) {
    out += minute == 0 ? "整" : clockPart(minute) + "分";
    return out;
  }
  out += (minute == 0 ? std::string("零") : clockPart(minute) + "分") + clockPart(second) + "秒";
  return out;
}

}  // namespace

std::string cardinal(std::int64_t value) {
  if (value == 0) return "零";
  if (value < 0) {
    // INT64_MIN has no positive counterpart to negate, so its digits are read one by one.
    if (value == INT64_MIN) return "负" + digitString(std::to_string(value).substr(1));
    return "负" + cardinal(-value);
  }
  std::vector<int> groups;
  for (std::int64_t rest = value; rest > 0; rest /= 10000) groups.push_back(static_cast<int>(rest % 10000));
  if (groups.size() > groupUnits.size()) return digitString(std::to_string(value));
  std::string out;
  bool first = true;
  for (std::size_t i = groups.size(); i-- > 0;) {
    if (groups[i] == 0) continue;
    // A later group below 1000 has an empty leading place, which 零 marks: 10005 splits into 1 and
    // 5 and reads 一万零五.
    if (groups[i] < 1000 && !first) out += "零";
    out += fourDigitChunk(groups[i], first) + groupUnits[i];
    first = false;
  }
  return out;
}

// Trailing zeros of the fraction are not read: 2.50 is 二点五, and in 3.00 the fraction shrinks to
// "0", leaving 三. An integer part too big for 64 bits is read digit by digit.
std::string decimal(std::string_view numeral) {
  const std::size_t point = numeral.find('.');
  const auto readInteger = [](std::string_view part) {
    if (part.empty()) return std::string();
    const std::optional<std::int64_t> value = parseInteger(withoutCommas(part));
    return value ? cardinal(*value) : digitString(part);
  };
  if (point == std::string_view::npos) return readInteger(numeral);
  std::string fraction(numeral.substr(point + 1));
  while (fraction.size() >= 2 && fraction.back() == '0') fraction.pop_back();
  const std::string integer = readInteger(numeral.substr(0, point));
  if (fraction.empty() || fraction == "0") return integer;
  return integer + "点" + digitString(fraction);
}

// Reads 2024 as 二零二四. Characters other than digits, "-" and "." are dropped, so the commas of an
// oversized number vanish.
std::string digitString(std::string_view text) {
  std::string out;
  for (char32_t scalar : platform::unicode::decodeUtf8(text)) {
    const int value = TtsTextCharacters::decimalDigitValue(scalar);
    if (value >= 0)
      out += digits[value];
    else if (scalar == U'-')
      out += "负";
    else if (scalar == U'.')
      out += "点";
  }
  return out;
}

std::string normalize(std::string_view input) {
  using Groups = std::vector<std::string>;
  using TtsRegexReplace::replaceMatches;
  // An amount: plain digits, or digits grouped by thousands commas; then an optional fraction.
  const std::string amount = "((?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+)?)";
  std::string text(input);
  const auto date = [](const Groups& g) {
    return digitString(g[1]) + "年" + integerReading(g[2]) + "月" + integerReading(g[3]) + "日";
  };
  // Full dates go before year and month, and those before a bare year, or the shorter pattern
  // would take the year out of the longer one.
  text = replaceMatches(text, "(\\d{4})年(\\d{1,2})月(\\d{1,2})[日号]", date);
  text = replaceMatches(text, "(\\d{4})年(\\d{1,2})月", [](const Groups& g) {
    return digitString(g[1]) + "年" + integerReading(g[2]) + "月";
  });
  // A numeric date may be followed by its own 日 or 号 (absorbed) or by any non-digit.
  text = replaceMatches(text, "(?<!\\d)(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(?:[日号]|(?!\\d))", date);
  // The plain integer rule would read 2024年 as 二千零二十四年.
  text = replaceMatches(text, "(\\d{4})年", [](const Groups& g) { return digitString(g[1]) + "年"; });
  text = replaceMatches(text, "(?<!\\d)(\\d{1,2}):(\\d{2}):(\\d{2})(?!\\d)",
                        [](const Groups& g) { return clockTime(g, true); });
  text = replaceMatches(text, "(?<!\\d)(\\d{1,2}):(\\d{2})(?![\\d:])",
                        [](const Groups& g) { return clockTime(g, false); });
  // The currency sign moves behind the number as a word: ¥1,234.50 is 一千二百三十四点五元.
  text = replaceMatches(text, "[¥￥]" + amount, [](const Groups& g) { return decimal(g[1]) + "元"; });
  text = replaceMatches(text, "\\$" + amount, [](const Groups& g) { return decimal(g[1]) + "美元"; });
  text = replaceMatches(text, "€" + amount, [](const Groups& g) { return decimal(g[1]) + "欧元"; });
  text = replaceMatches(text, "£" + amount, [](const Groups& g) { return decimal(g[1]) + "英镑"; });
  // A minus sign that starts a number (not a hyphen after a Latin word or a number).
  text = replaceMatches(text, "(?<![\\p{Nd}A-Za-z.])[-−](\\d+(?:\\.\\d+)?%?)", [](const Groups& g) {
    // The percent sign is taken along here, because once the digits are hanzi the percent rule
    // below no longer matches: -5% is 负百分之五.
    const std::string& number = g[1];
    if (!number.empty() && number.back() == '%')
      return "负百分之" + decimal(number.substr(0, number.size() - 1));
    return "负" + decimal(number);
  });
  text =
      replaceMatches(text, "(\\d+(?:\\.\\d+)?)%", [](const Groups& g) { return "百分之" + decimal(g[1]); });
  // The denominator is said first: 3/4 is 四分之三.
  text = replaceMatches(text, "(\\d+)/(\\d+)",
                        [](const Groups& g) { return integerReading(g[2]) + "分之" + integerReading(g[1]); });
  // Must precede the plain integer rule, which would read 1,234 as 1 and 234.
  text = replaceMatches(text, "\\d{1,3}(?:,\\d{3})+(?:\\.\\d+)?(?!\\d)",
                        [](const Groups& g) { return decimal(g[0]); });
  text = replaceMatches(text, "\\d+\\.\\d+", [](const Groups& g) { return decimal(g[0]); });
  text = replaceMatches(text, "\\d+", [](const Groups& g) { return integerReading(g[0]); });
  return text;
}

}  // namespace rivulet::MandarinNumberNormalizer
